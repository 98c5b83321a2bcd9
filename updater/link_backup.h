#ifndef updater_link_backup_h__
#define updater_link_backup_h__

// Backups of symbolic links: the backup of a link is a link of the same
// target under the backup name ("<path>.vnt-backup"), so that putting it
// back (renaming it over the path) gives the link again, never a copy of
// what it points to.

#include <string>

class ParentDir;

// Whether `path` (in `dir`) is a symbolic link that stays inside the
// installation (dangling or not). A link that leads out of it is left to
// the plain backup, which refuses it.
bool IsLinkInside(const char* path, const ParentDir& dir);

// Makes the backup of the link at `path` (in `dir`): the copy under a
// temporary name noted in gRun, renamed to the backup name, noted as the
// backup. kStatusOk, kStatusRead (the link cannot be read) or kStatusWrite;
// failures logged, nothing left behind.
int BackupLink(const char* path, const ParentDir& dir);

// Makes a link to `target` named `name` in `dir`: under a temporary name
// noted in gRun first (for `path`'s directory), then renamed over `name`,
// replacing a file or link there; a new link's identity is noted once it
// is there. kStatusOk or kStatusWrite (logged).
int PlaceLink(const char* path, const ParentDir& dir, const char* name, const char* target);

// Whether the backup name `backup` (in `dir`) of `path` holds the link
// backup BackupLink made (that very link: a link left there by anything
// else is never put back), and putting it back: renamed over the path.
// kStatusOk or kStatusWrite (logged).
bool IsLinkBackup(const char* path, const ParentDir& dir, const std::string& backup);
int RestoreLinkBackup(const char* path, const ParentDir& dir, const std::string& backup);

#endif  // updater_link_backup_h__
