// The crash-time callback. It runs on the crash handler's thread in a
// crashed process: fixed stack buffers and plain system calls only, no
// heap, no locks, no library call that may take one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "nsFaultpostInternal.h"

extern char** environ;

namespace Faultpost {

namespace {

constexpr int kPathBufferSize = 1024;
constexpr int kTimeBufferSize = 32;
// Environment entries passed on to the report client; more are dropped.
constexpr int kMaxEnvironment = 1024;
constexpr char kLibraryPathEntry[] = "LD_LIBRARY_PATH=";

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool StartsWith(const char* s, const char* prefix) {
  while (*prefix && *s == *prefix) {
    ++s;
    ++prefix;
  }
  return *prefix == '\0';
}

// "<dir>/<name><extension>" into a kPathBufferSize buffer; false when it
// had to be cut.
bool BuildPath(char* buffer, const char* dir, const char* name, const char* extension) {
  int remaining = kPathBufferSize;
  char* p = Concat(buffer, dir, &remaining);
  p = Concat(p, "/", &remaining);
  p = Concat(p, name, &remaining);
  Concat(p, extension, &remaining);
  return Length(dir) + 1 + Length(name) + Length(extension) < kPathBufferSize;
}

// "%ld" without the C library's formatting.
void FormatDecimal(long value, char* out) {
  char digits[kTimeBufferSize];
  int n = 0;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  int i = 0;
  if (value < 0) out[i++] = '-';
  while (n > 0) out[i++] = digits[--n];
  out[i] = '\0';
}

void WriteAnnotationFile(const char* path, const char* crashTime) {
  // Annotations can hold what the dump holds: the file is the user's alone,
  // like the dump, whatever the umask and whatever an older file had.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)fchmod(fd, 0600);
  // As with every write here, a short write is not retried: the file is
  // best effort.
  (void)!write(fd, faultpostAPIData->get(), faultpostAPIData->Length());
  (void)!write(fd, kCrashTimeParameter, Length(kCrashTimeParameter));
  (void)!write(fd, crashTime, Length(crashTime));
  (void)!write(fd, "\n", 1);
  close(fd);
}

// In the child of the crashed process: start the report client with the
// dump path and the environment without LD_LIBRARY_PATH.
[[noreturn]] void ExecReportClient(const char* dumpPath) {
  // The handler thread blocks signals; the report client must not.
  sigset_t none;
  sigemptyset(&none);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof(long));
  char* envp[kMaxEnvironment + 1];
  int n = 0;
  for (char** e = environ; e && *e && n < kMaxEnvironment; ++e) {
    if (!StartsWith(*e, kLibraryPathEntry)) envp[n++] = *e;
  }
  envp[n] = nullptr;
  char* argv[] = {faultpostPath, const_cast<char*>(dumpPath), nullptr};
  execve(faultpostPath, argv, envp);
  _exit(1);
}

}  // namespace

char* Concat(char* destination, const char* source, int* remaining) {
  int n = static_cast<int>(Length(source));
  if (n >= *remaining) n = *remaining - 1;
  for (int i = 0; i < n; ++i) destination[i] = source[i];
  destination[n] = '\0';
  *remaining -= n;
  return destination + n;
}

bool MinidumpCallback(const char* dumpDirectory, const char* dumpName, void*, bool succeeded) {
  bool result = showOSFaultpost ? false : succeeded;

  char dumpPath[kPathBufferSize];
  char extraPath[kPathBufferSize];
  const bool dumpPathWhole = BuildPath(dumpPath, dumpDirectory, dumpName, dumpFileExtension);
  const bool extraPathWhole = BuildPath(extraPath, dumpDirectory, dumpName, extraFileExtension);

  char crashTime[kTimeBufferSize];
  FormatDecimal(static_cast<long>(time(nullptr)), crashTime);

  // Cut paths could be the same file: the annotations must never
  // overwrite the dump.
  if (faultpostAPIData && !faultpostAPIData->IsEmpty() && dumpPathWhole && extraPathWhole) {
    WriteAnnotationFile(extraPath, crashTime);
  }

  if (doReport && faultpostPath && faultpostPath[0] != '\0' && access(faultpostPath, X_OK) == 0) {
    // A raw clone: fork() would run fork handlers and take the C
    // library's locks, which the crashed thread may hold.
    const long pid = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (pid < 0) return false;
    if (pid == 0) ExecReportClient(dumpPath);
  }
  return result;
}

}  // namespace Faultpost
