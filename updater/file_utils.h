#ifndef updater_file_utils_h__
#define updater_file_utils_h__

// File helpers behind the actions' backup and rollback. Paths are relative
// to the installation root (the working directory) and are resolved beneath
// it (beneath.h): a path that leads out of it gives kStatusSyntax, and a
// final symbolic link is removed, replaced or left alone, never written
// through or changed. Paths are writable NUL-terminated strings: a function
// may cut a path temporarily but restores it before it returns. Results are
// updater status codes (status.h) unless said otherwise; failures are logged
// through LogPrintf where noted. Writes go through gFileSystem
// (file_system.h), and each change is noted in gRun (run_record.h) before it
// is made.

#include <cstddef>

inline constexpr size_t kPathBufferSize = 1024;
inline constexpr char kBackupSuffix[] = ".vnt-backup";

// Formats the backup name of `path` ("%s.vnt-backup") into `out`
// (kPathBufferSize bytes), cut silently at 1023 bytes.
void backup_name(const char* path, char* out);

// True when the backup name of `path` fits whole (paths of up to 1012 bytes).
bool backup_name_fits(const char* path);

// Adds the owner-write bit when the path is a file (not a link) that lacks
// it. Failures are ignored.
void ensure_write_permissions(const char* path);

// ensure_write_permissions, then removes the path (a link itself, not its
// target). Returns 0, or -1 after logging "remove failed: %d,%d (%s)\n".
int ensure_remove(const char* path);

// ensure_remove without the log line: 0, or the errno of the failure.
int remove_quietly(const char* path);

// Logs the line of ensure_remove's failure to remove `path`.
void log_remove_failure(const char* path, int error);

// ensure_write_permissions, then opens the path beneath the root with those
// flags and mode; a final link is never opened for writing (O_NOFOLLOW).
// Returns the descriptor or -1 (errno EXDEV when the path leaves the root).
int ensure_open(const char* path, int flags, unsigned int mode);

// Creates, top down with bits 0755, every missing directory above the last
// "/" of the path, stopping at the first that cannot be made; each one made
// is noted in gRun. kStatusOk (also when they exist; any file of that name
// counts as existing), kStatusSyntax when a level leads out of the root, or
// kStatusWrite.
int ensure_parent_dir(char* path);

// Unless gRun already knows `path`, makes its backup: the whole file is
// copied to a temporary file beside it, its length checked and synced, then
// renamed to the backup name and noted in gRun. The source must be a
// regular file (kStatusRead otherwise). kStatusOk, kStatusRead (source
// cannot be opened or read), kStatusWrite, or kStatusSyntax (the path
// leaves the root); each failure is logged, and no partial backup is left.
// A backup made ahead of the action (backups_ahead.h) is known already;
// one that failed ahead fails here, logged as it was.
//
// With `moved` given, a file of kBackupByRenameSize bytes or more with one
// link is not copied: noted (one journal sync) and renamed to its backup
// name, which gives the same files with the same bits as the copy followed
// by the removal of the original; *moved is then true and the caller does
// not remove the original (it is gone).
int backup_create(const char* path, bool* moved = nullptr);
inline constexpr long long kBackupByRenameSize = 1 << 20;

// Copies the backup of `path` (whatever made it) back over `path`: only a
// regular file, never through a link, with the backup's bits. A backup of
// one link is renamed over the path (the same result as the copy and its
// removal, and no room needed); another is copied whole beside the path
// (length checked, synced) and renamed over it. kStatusOk;
// kStatusRead when there is no backup (logged as copy_file's failure to
// open it, so that a file the update added where none was stays) or it
// cannot be read; kStatusWrite. Each failure is logged.
int restore_backup(const char* path);

// After success (status 0) removes the backup name (logging when there is
// none), unless that was done ahead (backup_removal.h). After a failure
// copies the backup back (restore_backup) and then removes it; a backup
// that cannot be copied back stays (and the journal with it, so that the
// next run puts it back).
void backup_finish(char* path, int status);

// True when something (a file, a directory or a link) exists at `path`
// beneath the root.
bool path_exists(const char* path);

// kStatusOk when `path` can be reached beneath the root (its parent may be
// missing); kStatusSyntax, logged, when a level of it leads out of the root.
int check_inside_root(const char* path);

#endif  // updater_file_utils_h__
