/*
 * Small replacements for library routines, built on direct system calls and plain loops over
 * memory the caller supplies.
 */
#include "safe_io.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace google_breakpad {

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero return also ends the loop, which would otherwise spin without progress.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t ReadRetrying(int fd, void* data, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool ReadOwnMemory(void* destination, uint64_t address, size_t size) {
  if (size == 0) return true;
  iovec local = {destination, size};
  iovec remote = {reinterpret_cast<void*>(address), size};
  // The kernel does the copying, so an unmapped address gives an error or a short count instead of
  // SIGSEGV.
  const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return n == static_cast<ssize_t>(size);
}

size_t StringLength(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

bool AppendString(char* dst, size_t capacity, const char* src) {
  const size_t have = StringLength(dst);
  const size_t add = StringLength(src);
  // Both strings and one NUL must fit: 4 + 4 characters need a capacity of 9.
  if (have + add + 1 > capacity) return false;
  for (size_t i = 0; i <= add; ++i) dst[have + i] = src[i];
  return true;
}

// Stops at the first other character: "1f-" gives 1 * 16 + 15 = 31 and leaves *p at the dash.
// Without digits it returns 0 and *p stays put, which is how AddMapsLine detects a missing start
// address.
uint64_t ParseHex(const char** p, const char* end) {
  uint64_t v = 0;
  for (; *p < end; ++*p) {
    const char c = **p;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return v;
}

uint64_t ParseDecimal(const char** p, const char* end) {
  uint64_t v = 0;
  for (; *p < end && **p >= '0' && **p <= '9'; ++*p) v = v * 10 + static_cast<uint64_t>(**p - '0');
  return v;
}

}  // namespace google_breakpad
