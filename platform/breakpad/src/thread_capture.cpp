/*
 * Freezes the process's threads and collects their registers through a cloned helper process.
 * ListThreads fills in the thread ids, CaptureThreads starts the helper and waits on one pipe for
 * its ready byte, and the helper then blocks on a second pipe until ReleaseThreads writes to it.
 * CaptureSession carries the helper's pid, the release pipe and the changed process settings from
 * one call to the other.
 */
#include "thread_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "safe_io.h"

namespace google_breakpad {

namespace {

// How long the writer waits for the helper to stop every thread.
constexpr int kCaptureTimeoutMs = 3000;

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Seizing leaves the thread running; the interrupt then stops it without sending it a SIGSTOP.
// Registers can be read only once waitpid has reported the stop. Once the stop is confirmed, a
// failure detaches the thread so that it runs on.
bool StopAndRecord(ThreadRecord* t) {
  if (ptrace(PTRACE_SEIZE, t->tid, nullptr, nullptr) != 0) return false;
  if (ptrace(PTRACE_INTERRUPT, t->tid, nullptr, nullptr) != 0) {
    ptrace(PTRACE_DETACH, t->tid, nullptr, nullptr);
    return false;
  }
  int status = 0;
  for (;;) {
    // __WALL is needed because threads made by clone are not reported to a plain wait.
    const pid_t r = static_cast<pid_t>(waitpid(t->tid, &status, __WALL));
    if (r == t->tid) break;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
  if (!WIFSTOPPED(status)) return false;
  // A signal-delivery stop must hand its signal back at detach time.
  t->stopSignal = (status >> 16) == PTRACE_EVENT_STOP ? 0 : WSTOPSIG(status);
  if (ptrace(PTRACE_GETREGS, t->tid, nullptr, &t->regs) != 0 ||
      ptrace(PTRACE_GETFPREGS, t->tid, nullptr, &t->fpregs) != 0) {
    ptrace(PTRACE_DETACH, t->tid, nullptr, reinterpret_cast<void*>(static_cast<long>(t->stopSignal)));
    return false;
  }
  t->captured = 1;
  return true;
}

[[noreturn]] void HelperMain(ThreadRecord* threads, int count, pid_t skipA, pid_t skipB,
                             int readyFd, int releaseFd) {
  for (int i = 0; i < count; ++i) {
    if (threads[i].tid == skipA || threads[i].tid == skipB) continue;
    StopAndRecord(&threads[i]);
  }
  // Sent even if some threads could not be stopped; the captured flag tells which records hold
  // registers.
  WriteAll(readyFd, "r", 1);
  char byte;
  ReadRetrying(releaseFd, &byte, 1);  // a byte, or end of file when the process died
  for (int i = 0; i < count; ++i) {
    if (threads[i].captured) {
      ptrace(PTRACE_DETACH, threads[i].tid, nullptr,
             reinterpret_cast<void*>(static_cast<long>(threads[i].stopSignal)));
    }
  }
  // Leaves by the raw system call so that no exit handlers or stream flushes inherited from the
  // parent run in this copy.
  syscall(SYS_exit_group, 0);
  __builtin_unreachable();
}

}  // namespace

int ListThreads(ThreadRecord* threads, int max, char* io) {
  const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int count = 0;
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, io, kIoBufferSize);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      const LinuxDirent64* d = reinterpret_cast<const LinuxDirent64*>(io + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      const char* end = name + StringLength(name);
      // Skips "." and "..", whose names do not start with a digit. Once max records are filled,
      // the remaining entries are read but dropped.
      if (name == end || *name < '0' || *name > '9' || count >= max) continue;
      ThreadRecord& t = threads[count++];
      t = ThreadRecord{};
      t.tid = static_cast<pid_t>(ParseDecimal(&name, end));
    }
  }
  close(fd);
  return count;
}

bool CaptureThreads(ThreadRecord* threads, int count, pid_t skipA, pid_t skipB,
                    CaptureSession* session) {
  int ready[2];
  int release[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  // Where ptrace is restricted to ancestors, allow the helper; a process
  // that is not dumpable cannot be attached to at all.
  session->allowedTracer = prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0) == 0;
  if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0) {
    session->madeDumpable = prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
  }
  // Without CLONE_VM the helper works on its own copy of memory, so threads must lie in a shared
  // mapping for its results to be seen here.
  const long pid = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (pid == 0) {
    close(ready[0]);
    // If the helper kept this write end, it would never see end of file when the process dies.
    close(release[1]);
    HelperMain(threads, count, skipA, skipB, ready[1], release[0]);
  }
  // With this end closed here, a helper that dies early hangs up the pipe: poll wakes, the read
  // returns 0 and ok is false.
  close(ready[1]);
  close(release[0]);
  if (pid < 0) {
    close(ready[0]);
    close(release[1]);
    return false;
  }
  session->helper = static_cast<pid_t>(pid);
  session->releaseFd = release[1];
  pollfd p = {ready[0], POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, kCaptureTimeoutMs);
  } while (r < 0 && errno == EINTR);
  char byte = 0;
  const bool ok = r > 0 && ReadRetrying(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!ok) {
    // The helper is stuck or gone: use no register it may still be writing.
    kill(session->helper, SIGKILL);
    for (int i = 0; i < count; ++i) threads[i].captured = 0;
  }
  return ok;
}

// Also undoes the settings after a failed capture, since CaptureThreads may change them before it
// fails. Fields are reset as they are dealt with, so a second call does nothing.
void ReleaseThreads(CaptureSession* session) {
  if (session->releaseFd >= 0) {
    WriteAll(session->releaseFd, "g", 1);
    close(session->releaseFd);
    session->releaseFd = -1;
  }
  if (session->helper > 0) {
    int status;
    // Waiting for the helper's exit ensures that its threads are detached before the permissions
    // are withdrawn.
    while (waitpid(session->helper, &status, __WALL) < 0 && errno == EINTR) {
    }
    session->helper = -1;
  }
  // The process may live on (an earlier handler may recover).
  if (session->allowedTracer) prctl(PR_SET_PTRACER, 0, 0, 0, 0);
  if (session->madeDumpable) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  session->allowedTracer = false;
  session->madeDumpable = false;
}

}  // namespace google_breakpad
