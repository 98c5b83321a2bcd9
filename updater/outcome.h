#ifndef updater_outcome_h__
#define updater_outcome_h__

// What a user at a terminal sees of the outcome: the text progress bar
// stops where a failure came (the progress value itself still reaches 100
// through Finish, as the window and "update.status" readers expect), and
// one line at the end says how the update went.

// The held value and DisplayedProgress are in the progress state.
#include "progress/progress_state.h"

// The update thread's final status, noted before it sets the quit flag.
void NoteFinalStatus(int status);

// After the update thread has ended, when standard error is a terminal:
// "update succeeded\n" or "update failed (status N): see DIR/update.log\n"
// on it (DIR the update directory). Nothing otherwise, nor when no status
// was noted (the update thread never ran).
void PrintOutcomeLine(const char* updateDir);

#endif  // updater_outcome_h__
