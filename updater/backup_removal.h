#ifndef updater_backup_removal_h__
#define updater_backup_removal_h__

// The backups that a successful run gives up, removed on several threads
// at once before the actions finish one by one: on a disk where each
// removal waits for the device, the waits overlap. What a removal would
// have logged is logged at its action's turn, in the actions' order.
//
// Only backup names that are plain regular files are removed ahead, each
// path and each file once; the others (a second path to the same file,
// nothing under the name, a directory) are removed at their turns as
// before, and find there what they would have found.

#include <vector>

// Removes the backups of `paths` (the actions' backup paths, in their
// order), as ensure_remove does but without logging.
void RemoveBackupsAhead(const std::vector<const char*>& paths);

// When the backup of `path` was removed ahead (true once per path): logs
// what its removal would have logged, if it failed.
bool TakeBackupRemoval(const char* path);

// Forgets the removals made ahead and not taken.
void ForgetBackupRemovals();

#endif  // updater_backup_removal_h__
