#ifndef updater_update_thread_h__
#define updater_update_thread_h__

#include <cstddef>

// The update thread's body: takes the installation's lock, recovers what an
// interrupted earlier run left (run_record.h), opens "<gSourcePath>/
// update.upk", extracts and reads its "update.manifest", prepares, executes
// and finishes the actions, logs and writes "update.status", then sets the
// quit flag. It reports only through the log, the status file and the
// progress state; the argument is ignored.
void UpdateThreadFunc(void* arg);

// The largest manifest an update may carry: an item that inflates beyond
// this is refused (kStatusBadData) before it fills the disk or the memory.
// About 40,000 actions of 100 bytes.
inline constexpr unsigned long long kManifestLimit = 4ull << 20;

// The text "update.status" holds at the end is "succeeded\n" or "failed:
// %d\n". kInterruptedText is what it holds while an update changes the
// installation: a run that never finishes leaves it, which reads as a
// failure (and not as the success of an earlier run).
inline constexpr char kInterruptedText[] = "interrupted\n";

// Replaces "<dir>/update.status" with `text` as one whole: written to
// "update.status.part", synced and renamed, so that a full disk leaves the
// old status or the new one, never a part. False on failure, the old
// status then left as it was (and the update goes on: nothing more is
// done about it).
bool WriteStatusFile(const char* dir, const char* text);

// The longest name the updater gives a file of the update directory, with
// its "/": update directories too long for it are refused.
inline constexpr size_t kLongestUpdateDirName = sizeof("/update.status.part") + 4;

#endif  // updater_update_thread_h__
