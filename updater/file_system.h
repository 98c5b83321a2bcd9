#ifndef UPDATER_FILE_SYSTEM_H
#define UPDATER_FILE_SYSTEM_H

// The updater's writes, renames and syncs, behind one seam so that tests can
// make them fail (a disk that fills after N bytes, a rename or an fsync that
// fails) without a real full disk. Everything the updater writes into the
// installation or the update directory goes through gFileSystem. It is
// called from more than one thread at once (the update thread, and the
// thread that makes backups ahead): a file system with state of its own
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

  // As write(2), renameat(2), unlinkat(2) and fsync(2): -1 with errno on
  // failure.
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to);
  virtual int UnlinkAt(int dir, const char* name, int flags);
  virtual int Fsync(int fd);
};

// The file system in use; the plain one unless a test put another here.
extern FileSystem* gFileSystem;

// Writes all `size` bytes through gFileSystem, continuing after partial
// writes. False (errno set) when a write fails or writes nothing.
bool WriteAll(int fd, const void* data, size_t size);

// A buffered write stream on `fd` whose writes go through gFileSystem and
// stop with ENOSPC once more than `limit` bytes would have been written.
// Closing the stream closes `fd`. Null (fd left open) when no stream can be
// made. *limitHit (when given) is set once a write was refused for the
// limit.
FILE* OpenLimitedWriteStream(int fd, unsigned long long limit, bool* limitHit);

// Bytes that may still be written to the file system of `fd`, less a margin
// kept free so that the status, the log and the journal can still be
// written: 0 when less than the margin is free, and no limit when the free
// space cannot be read.
unsigned long long WritableBytes(int fd);

#endif  // UPDATER_FILE_SYSTEM_H
