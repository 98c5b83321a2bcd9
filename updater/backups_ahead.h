#ifndef UPDATER_BACKUPS_AHEAD_H
#define UPDATER_BACKUPS_AHEAD_H

// Backups made for a group of actions before the first of them runs, so
// that the journal notes them all with one sync instead of one each.
//
// Each backup is made as backup_create makes it (file_utils.h): the whole
// copy synced under a temporary name; then all are noted in the journal
// with one sync, and only then renamed to their backup names, so that a
// kill never leaves a backup the journal does not know. An original is
// not touched before its action's turn; backup_create then finds its
// backup made. Only plain regular files (one name, not a link, nothing
// under the backup name) are backed up ahead, at most a bound of bytes at
// once, and only on a file system with ample free room: nothing an earlier
// action of the group does reaches them, and they take no room that its
// new files need.
//
// Nothing is logged ahead. A backup that fails ahead fails at its turn,
// with the same lines; one that failed for want of space (which the
// group's originals still take) is left to its turn, to be made then.

#include <string>
#include <vector>

// Makes the backups of `paths` (those the next actions will make, in their
// order) that can be made ahead.
void make_backups_ahead(const std::vector<const char*>& paths);

// When the backup of `path` failed ahead: logs what that failure logged,
// sets *status to its status, forgets it and returns true.
bool take_backup_failed_ahead(const char* path, int* status);

#endif  // UPDATER_BACKUPS_AHEAD_H
