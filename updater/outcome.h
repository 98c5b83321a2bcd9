#ifndef UPDATER_OUTCOME_H
#define UPDATER_OUTCOME_H

// What a user at a terminal sees of the outcome: the text progress bar
// stops where a failure came (the progress value itself still reaches 100
// through Finish, as the window and "update.status" readers expect), and
// one line at the end says how the update went.

#include <atomic>

#include "progress_state.h"

// The value the text bar holds after a failure; negative while none is.
inline std::atomic<float> sHeldProgress{-1.0f};

// Called by the update thread when Execute has failed, before Finish
// reports 100: the bar shows the value reached until the run ends.
inline void HoldProgressDisplay() { sHeldProgress.store(sProgressVal.load()); }

// The value the text bar shows: the progress, or the value held by
// HoldProgressDisplay. Polled by the main thread.
inline float DisplayedProgress() {
  const float held = sHeldProgress.load();
  return held >= 0.0f ? held : sProgressVal.load();
}

// The update thread's final status, noted before it sets the quit flag.
void NoteFinalStatus(int status);

// After the update thread has ended, when standard error is a terminal:
// "update succeeded\n" or "update failed (status N): see DIR/update.log\n"
// on it (DIR the update directory). Nothing otherwise, nor when no status
// was noted (the update thread never ran).
void PrintOutcomeLine(const char* updateDir);

#endif  // UPDATER_OUTCOME_H
