#include "file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Room left free on a file system when a file from the archive is written.
constexpr unsigned long long kFreeSpaceMargin = 1ull << 20;

// A limited stream's buffer: each write to the file is this large, or the
// rest of the file.
constexpr size_t kLimitedStreamBuffer = 1u << 20;

// The limit stops a stream at the last multiple of this many bytes under
// it, counted from the stream's start: where a stream that wrote pieces of
// this size, each whole or not at all, stopped.
constexpr unsigned long long kLimitPiece = BUFSIZ;

// The buffer of the last limited stream closed on this thread, kept for the
// next: an update opens one stream per file, and a fresh megabyte each time
// would be mapped, faulted in and unmapped again each time.
thread_local std::unique_ptr<char[]> tSpareBuffer;

// A buffer for a new stream (the spare one when there is one); null without
// memory for it.
char* TakeStreamBuffer() {
  if (tSpareBuffer) return tSpareBuffer.release();
  return new (std::nothrow) char[kLimitedStreamBuffer];
}

void GiveBackStreamBuffer(char* buffer) {
  std::unique_ptr<char[]> given(buffer);
  if (!tSpareBuffer) tSpareBuffer = std::move(given);
}

struct LimitedStream {
  int fd;
  unsigned long long left;
  bool* limitHit;
  unsigned long long written = 0;
  char* buffer = nullptr;  // the stream's, owned here
};

// How many of the next `size` bytes go to the file before the limit stops
// the stream: all of them when they fit.
size_t BytesUnderTheLimit(const LimitedStream& stream, size_t size) {
  if (size <= stream.left) return size;
  const unsigned long long end = (stream.written + stream.left) / kLimitPiece * kLimitPiece;
  return end > stream.written ? static_cast<size_t>(end - stream.written) : 0;
}

// A cookie writer returns the bytes it took; fewer than `size` (0 at
// worst, never a negative count) is the stream's error.
ssize_t LimitedWrite(void* cookie, const char* data, size_t size) {
  auto* stream = static_cast<LimitedStream*>(cookie);
  const size_t fits = BytesUnderTheLimit(*stream, size);
  const size_t written = WriteSome(stream->fd, data, fits);
  stream->written += written;
  stream->left -= written;
  if (written == fits && fits < size) {
    if (stream->limitHit) *stream->limitHit = true;
    errno = ENOSPC;
  }
  return static_cast<ssize_t>(written);
}

int LimitedClose(void* cookie) {
  auto* stream = static_cast<LimitedStream*>(cookie);
  const int rv = close(stream->fd);
  GiveBackStreamBuffer(stream->buffer);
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

size_t WriteSome(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t written = gFileSystem->Write(fd, at + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<size_t>(written);
  }
  return done;
}

bool WriteAll(int fd, const void* data, size_t size) {
  return WriteSome(fd, data, size) == size;
}

FILE* OpenLimitedWriteStream(int fd, unsigned long long limit, bool* limitHit) {
  auto* cookie = new (std::nothrow) LimitedStream{fd, limit, limitHit};
  if (!cookie) {
    errno = ENOMEM;
    return nullptr;
  }
  cookie_io_functions_t functions = {};
  functions.write = LimitedWrite;
  functions.close = LimitedClose;
  FILE* stream = fopencookie(cookie, "w", functions);
  if (!stream) {
    const int error = errno;
    delete cookie;
    errno = error;
    return nullptr;
  }
  // Without memory for the large buffer the stream keeps its own small one.
  cookie->buffer = TakeStreamBuffer();
  if (cookie->buffer && setvbuf(stream, cookie->buffer, _IOFBF, kLimitedStreamBuffer) != 0) {
    GiveBackStreamBuffer(cookie->buffer);
    cookie->buffer = nullptr;
  }
  return stream;
}

unsigned long long WritableBytes(int fd) {
  struct statvfs info;
  if (fstatvfs(fd, &info) != 0) return ~0ull;
  const unsigned long long free = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  // The comparison keeps the unsigned subtraction from wrapping: 3 MiB free gives 2 MiB, 512 KiB
  // gives 0.
  return free > kFreeSpaceMargin ? free - kFreeSpaceMargin : 0;
}
