#ifndef updater_file_system_h__
#define updater_file_system_h__

// The updater's changes to files and directories, behind one seam so that
// tests can make them fail (a disk that fills after N bytes, a rename or an
// fsync that fails) without a real full disk, and record them (to build
// the states a crash of the machine may leave). Every file the updater
// creates, writes, renames, removes or syncs in the installation or the
// update directory, and every directory it makes, goes through
// gFileSystem.
// It is called from more than one thread at once (the update thread, and
// the thread that makes backups ahead): a file system with state of its own
// keeps it under a lock.

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

class FileSystem {
 public:
  FileSystem() = default;
  virtual ~FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // As write(2), renameat(2), unlinkat(2), openat(2) (used for every open
  // that may create or truncate), mkdirat(2), fchmod(2), chmod(2), fsync(2)
  // (of a file or a directory) and syncfs(2): -1 with errno on failure.
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to);
  virtual int UnlinkAt(int dir, const char* name, int flags);
  virtual int OpenAt(int dir, const char* name, int flags, mode_t mode);
  virtual int MkdirAt(int dir, const char* name, mode_t mode);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Chmod(const char* path, mode_t mode);
  virtual int Fsync(int fd);
  virtual int SyncFs(int fd);
};

// The file system in use; the plain one unless a test put another here.
extern FileSystem* gFileSystem;

// Syncs the directory `path` (its entries: what was created, renamed or
// removed in it) through gFileSystem. 0, or -1 with errno.
int SyncDirectory(const char* path);

// Writes `size` bytes through gFileSystem, continuing after partial
// writes, until they are all out or a write fails or writes nothing (errno
// set). The number of bytes written.
size_t WriteSome(int fd, const void* data, size_t size);

// WriteSome of all `size` bytes: false (errno set) when not all went out.
bool WriteAll(int fd, const void* data, size_t size);

// A buffered write stream on `fd` whose writes go through gFileSystem, in
// pieces of 1 MiB (or the rest of the file), and stop with ENOSPC once more
// than `limit` bytes would have been written. What it leaves is the same
// whatever the buffer: bytes up to the last multiple of BUFSIZ (counted
// from the stream's start) under the limit, or all when they fit; a full
// disk stops it where the file system does. Closing the stream closes `fd`.
// Null (fd left open, errno ENOMEM when memory ran out) when no stream can
// be made. *limitHit (when given) is set once a write was refused for the
// limit.
FILE* OpenLimitedWriteStream(int fd, unsigned long long limit, bool* limitHit);

// Bytes that may still be written to the file system of `fd`, less a margin
// kept free so that the status, the log and the journal can still be
// written: 0 when less than the margin is free, and no limit when the free
// space cannot be read.
unsigned long long WritableBytes(int fd);

#endif  // updater_file_system_h__
