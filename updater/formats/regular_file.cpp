/*
 * Opens files without blocking, then checks the descriptor itself rather than the path, so the
 * file checked is the file used.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenRegular(const char* path, int flags, mode_t mode, bool follow_links) {
  return KeepIfRegular(open(path, flags | (follow_links ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC, mode));
}

int KeepIfRegular(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  const int status = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 ||
      fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    close(fd);
    // close may change errno, so the saved cause is put back after it.
    errno = error;
    return -1;
  }
  return fd;
}
