#ifndef updater_update_log_h__
#define updater_update_log_h__

#include <cstdio>

// The update log stream ("update.log"), null when no log is open. Opened and
// closed by the main thread around the update thread's run.
extern FILE* gLogFP;

// Writes the formatted text to the update log when it is open; does nothing
// otherwise. No flushing, no time stamps. Only the update thread calls it.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // updater_update_log_h__
