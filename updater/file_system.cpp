#include "file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Room left free on a file system when a file from the archive is written.
constexpr unsigned long long kFreeSpaceMargin = 1ull << 20;

struct LimitedStream {
  int fd;
  unsigned long long left;
  bool* limitHit;
};

ssize_t LimitedWrite(void* cookie, const char* data, size_t size) {
  auto* stream = static_cast<LimitedStream*>(cookie);
  if (size > stream->left) {
    if (stream->limitHit) *stream->limitHit = true;
    errno = ENOSPC;
    return -1;
  }
  if (!WriteAll(stream->fd, data, size)) return -1;
  stream->left -= size;
  return static_cast<ssize_t>(size);
}

int LimitedClose(void* cookie) {
  auto* stream = static_cast<LimitedStream*>(cookie);
  const int rv = close(stream->fd);
  delete stream;
  return rv;
}

FileSystem sPlainFileSystem;

}  // namespace

FileSystem* gFileSystem = &sPlainFileSystem;

ssize_t FileSystem::Write(int fd, const void* data, size_t size) {
  return write(fd, data, size);
}

int FileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
  return renameat(fromDir, from, toDir, to);
}

int FileSystem::UnlinkAt(int dir, const char* name, int flags) {
  return unlinkat(dir, name, flags);
}

int FileSystem::OpenAt(int dir, const char* name, int flags, mode_t mode) {
  return openat(dir, name, flags, mode);
}

int FileSystem::MkdirAt(int dir, const char* name, mode_t mode) {
  return mkdirat(dir, name, mode);
}

int FileSystem::Fchmod(int fd, mode_t mode) {
  return fchmod(fd, mode);
}

int FileSystem::Chmod(const char* path, mode_t mode) {
  return chmod(path, mode);
}

int FileSystem::Fsync(int fd) {
  return fsync(fd);
}

int FileSystem::SyncFs(int fd) {
  return syncfs(fd);
}

int SyncDirectory(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int rv = gFileSystem->Fsync(fd);
  const int error = errno;
  close(fd);
  errno = error;
  return rv;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = gFileSystem->Write(fd, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    at += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

FILE* OpenLimitedWriteStream(int fd, unsigned long long limit, bool* limitHit) {
  auto* cookie = new LimitedStream{fd, limit, limitHit};
  cookie_io_functions_t functions = {};
  functions.write = LimitedWrite;
  functions.close = LimitedClose;
  FILE* stream = fopencookie(cookie, "w", functions);
  if (!stream) delete cookie;
  return stream;
}

unsigned long long WritableBytes(int fd) {
  struct statvfs info;
  if (fstatvfs(fd, &info) != 0) return ~0ull;
  const unsigned long long free = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  return free > kFreeSpaceMargin ? free - kFreeSpaceMargin : 0;
}
