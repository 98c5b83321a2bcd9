/*
 * Opens paths with openat2 so that the kernel itself refuses a step out of the working directory;
 * ParentDir opens the part before the last slash this way and keeps the rest as the name.
 */
#include "beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenBeneath(const char* path, int flags, mode_t mode) {
  open_how how = {};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH;
  for (;;) {
    const long fd = syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    // The kernel asks for a retry when a rename raced with the lookup.
    if (fd < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return static_cast<int>(fd);
  }
}

bool LeftTheRoot(int error) {
  return error == EXDEV || error == ELOOP;
}

ParentDir::ParentDir(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) {
    mName = path;
    mFd = OpenBeneath(".", O_PATH | O_DIRECTORY);
    return;
  }
  mName = slash + 1;
  const size_t length = static_cast<size_t>(slash - path);
  // The terminating zero needs a byte: 1023 bytes fit, 1024 leave mFd at -1.
  if (length >= sizeof mDir) {
    errno = ENAMETOOLONG;
    return;
  }
  memcpy(mDir, path, length);
  mDir[length] = '\0';
  mFd = OpenBeneath(mDir, O_PATH | O_DIRECTORY);
}

ParentDir::~ParentDir() {
  if (mFd >= 0) {
    // close may change errno, which the caller may still read for an earlier failure.
    const int saved = errno;
    close(mFd);
    errno = saved;
  }
}
