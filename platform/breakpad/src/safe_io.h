#ifndef breakpad_safe_io_h__
#define breakpad_safe_io_h__

// Helpers for crash time: plain system calls, no allocation, no locks.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace google_breakpad {

pid_t CurrentThreadId();
// write() until done or an error other than EINTR.
bool WriteAll(int fd, const void* data, size_t size);
// read() with EINTR retried.
ssize_t ReadRetrying(int fd, void* data, size_t size);
// Reads from our own address space without ever faulting: false (and
// nothing read) when [address, address+size) is not all readable.
bool ReadOwnMemory(void* destination, uint64_t address, size_t size);
size_t StringLength(const char* s);
// Appends src to dst (capacity bytes in all); false, dst unchanged, when
// it does not fit with its NUL.
bool AppendString(char* dst, size_t capacity, const char* src);
// Parses hex or decimal digits at *p, moving *p past them.
uint64_t ParseHex(const char** p, const char* end);
uint64_t ParseDecimal(const char** p, const char* end);

}  // namespace google_breakpad

#endif  // breakpad_safe_io_h__
