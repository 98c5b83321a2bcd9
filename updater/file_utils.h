#ifndef UPDATER_FILE_UTILS_H
#define UPDATER_FILE_UTILS_H

// File helpers behind the actions' backup and rollback. Paths are writable
// NUL-terminated strings: a function may cut a path temporarily but restores
// it before it returns. Results are updater status codes (status.h) unless
// said otherwise; failures are logged through LogPrintf where noted.

#include <cstddef>

inline constexpr size_t kPathBufferSize = 1024;

// Formats the backup name of `path` ("%s.vnt-backup") into `out`
// (kPathBufferSize bytes), cut silently at 1023 bytes.
void backup_name(const char* path, char* out);

// True when the backup name of `path` fits whole (paths of up to 1012 bytes).
bool backup_name_fits(const char* path);

// Adds the owner-write bit when the file exists and lacks it. Failures are
// ignored.
void ensure_write_permissions(const char* path);

// ensure_write_permissions, then removes the path. Returns the removal's
// result: 0, or -1 after logging "remove failed: %d,%d (%s)\n".
int ensure_remove(const char* path);

// ensure_write_permissions, then open(path, flags, mode). Returns the
// descriptor or -1.
int ensure_open(const char* path, int flags, unsigned int mode);

// Creates, top down with bits 0755, every missing directory above the last
// "/" of the path, stopping at the first that cannot be made. kStatusOk
// (also when they exist; any file of that name counts as existing), or
// kStatusWrite.
int ensure_parent_dir(char* path);

// Copies content and permission bits of `source` to `destination` (an
// existing destination keeps its own bits). kStatusOk, kStatusRead (source
// cannot be opened or read) or kStatusWrite; each failure is logged.
int copy_file(const char* source, char* destination);

// Copies `path` to its backup name.
int backup_create(const char* path);

// After a failed run (status != 0) copies the backup back over `path` and
// gives it the backup's permission bits, leaving the backup in place when
// that copy fails; then (and always after success) removes the backup.
// Failures are only logged.
void backup_finish(char* path, int status);

// True when a file (of any kind) exists at `path`.
bool path_exists(const char* path);

#endif  // UPDATER_FILE_UTILS_H
