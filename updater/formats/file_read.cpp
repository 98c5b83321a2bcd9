/*
 * Turns what read() and fstat() report into the status codes; ReadWholeFile sizes its buffer from
 * fstat() and fills it through ReadExactly.
 */
#include "file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "status.h"

int ReadExactly(int fd, void* buffer, size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    const size_t want = size < INT_MAX ? size : INT_MAX;
    const ssize_t got = read(fd, at, want);
    if (got < 0) {
      // A signal that arrives before any byte was read has not moved the position, so the same
      // read is repeated.
      if (errno == EINTR) continue;
      return kStatusRead;
    }
    if (got == 0) return kStatusBadData;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return kStatusOk;
}

int ReadWholeFile(int fd, size_t limit, char** text, size_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return kStatusRead;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return kStatusBadData;
  const size_t length = static_cast<size_t>(st.st_size);
  char* buffer = static_cast<char*>(malloc(length + 1));
  if (!buffer) return kStatusNoMemory;
  const int status = ReadExactly(fd, buffer, length);
  // `*text` and `*size` stay untouched on failure, so the caller then has nothing to free.
  if (status != kStatusOk) {
    free(buffer);
    return status;
  }
  buffer[length] = '\0';
  *text = buffer;
  if (size) *size = length;
  return kStatusOk;
}
