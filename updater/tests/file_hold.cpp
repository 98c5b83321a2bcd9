// file_hold FILE RELEASE_FIFO: holds back every other process's open of
// FILE (a regular file) until a line is written into RELEASE_FIFO. It takes
// a write lease on FILE, prints "held", waits for the line, gives the lease
// up and exits 0 (1 when the lease cannot be had). The window checks hold an
// update in its first half this way: the updater's backup of FILE waits.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // The kernel tells of the waiting open with SIGIO, which would end us.
  std::signal(SIGIO, SIG_IGN);
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    std::perror("file_hold");
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  const int release = open(argv[2], O_RDONLY);
  char line[64];
  if (release >= 0) (void)!read(release, line, sizeof line);
  (void)fcntl(fd, F_SETLEASE, F_UNLCK);
  return 0;
}
