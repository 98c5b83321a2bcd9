#ifndef UPDATER_UPDATE_THREAD_H
#define UPDATER_UPDATE_THREAD_H

// The update thread's body: opens "<gSourcePath>/update.upk", extracts and
// reads its "update.manifest", prepares, executes and finishes the actions,
// logs and writes "update.status" ("succeeded\n" or "failed: %d\n"), then
// sets the quit flag. It reports only through the log, the status file and
// the progress state; the argument is ignored.
void UpdateThreadFunc(void* arg);

// The whole update as UpdateThreadFunc runs it; returns the final status.
int RunUpdate();

// Writes the status file text for `status` to "<dir>/update.status"
// (created 0644, truncated). Failures are ignored.
void WriteStatusFile(const char* dir, int status);

#endif  // UPDATER_UPDATE_THREAD_H
