// Preloaded into the updater by the kill test: the process kills itself
// with SIGKILL right after its n-th fsync (n from KILL_AT_FSYNC), so that a
// run can be cut at each point where it has just made a step durable.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  static std::atomic<int> count{0};  // the backups made ahead sync on a thread of their own
  const int rv = real(fd);
  const char* at = getenv("KILL_AT_FSYNC");
  if (at && ++count == atoi(at)) kill(getpid(), SIGKILL);
  return rv;
}
