#ifndef updater_progress_state_h__
#define updater_progress_state_h__

// Progress state shared between the update thread, which writes it, and the
// main thread (ShowProgressUI and the presenter), which polls it. Each value
// is a single atomic word: no lock is needed. Defined once, in the library
// updater_progress, which the updater's core and every presenter link.

#include <pthread.h>

#include <atomic>

#include "progress/string_table.h"

// The update directory, remembered by InitProgressUI (null without one).
extern const char* sUpdatePath;

// The window's title and text, read from "updater.ini" by ShowProgressUI
// before the presenter runs; not changed while it is shown.
extern StringTable sLabels;

// Progress on a scale of 0 to 100, written by the update thread.
extern std::atomic<float> sProgressVal;

// Set once by the update thread when it has finished (status file written).
extern std::atomic<bool> sQuit;

// The update thread, set by the driver before the presenter runs: the
// window's handler of a lost display joins it before it ends the process.
extern pthread_t sUpdateThread;

// The value the text bar holds after a failure; negative while none is.
// The progress value itself still reaches 100 through Finish, as the window
// and "update.status" readers expect: the bar stops where the failure came.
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

#endif  // updater_progress_state_h__
