#include "google_breakpad/exception_handler.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "crash_context.h"
#include "minidump_writer.h"
#include "safe_io.h"
#include "thread_capture.h"

namespace google_breakpad {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr int kMaxHandlers = 8;
constexpr size_t kAltStackSize = 64 * 1024;

// Installation state, changed only under gInstallLock and read without it
// at crash time.
pthread_mutex_t gInstallLock = PTHREAD_MUTEX_INITIALIZER;
ExceptionHandler* gHandlerStack[kMaxHandlers];
std::atomic<int> gHandlerCount{0};
struct sigaction gOldActions[kSignalCount];
stack_t gOldAltStack;
void* gOurAltStack = nullptr;

// The thread that handles the crash now (0: none), and a futex word that
// becomes 1 when it has passed the signal on.
std::atomic<int> gCrashingTid{0};
std::atomic<int> gCrashPassedOn{0};

void FutexWait(std::atomic<int>* word, int value) {
  syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<int>* word) {
  syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr, nullptr, 0);
}

void RestoreOldHandlers() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gOldActions[i], nullptr);
}

// After our handler returns, the signal must reach the earlier handlers.
// A fault repeats by itself when the instruction runs again; a signal that
// was sent (abort, kill) or a trap (the instruction is already past) has
// to be raised again. It stays blocked until our handler returns.
void ReRaiseIfNeeded(int signo, siginfo_t* info) {
  if (info->si_code > 0 && signo != SIGTRAP) return;
  const pid_t pid = getpid();
  const pid_t tid = CurrentThreadId();
  if (info->si_code <= 0 &&
      syscall(SYS_rt_tgsigqueueinfo, pid, tid, signo, info) == 0) {
    return;
  }
  syscall(SYS_tgkill, pid, tid, signo);
}

}  // namespace

// Signal entry point and the dispatch to the installed handlers.
struct CrashDispatch {
  static bool IsHandlerThread(pid_t tid) {
    for (int i = 0; i < gHandlerCount.load(); ++i) {
      if (gHandlerStack[i]->handler_tid_ == tid) return true;
    }
    return false;
  }

  static void OnSignal(int signo, siginfo_t* info, void* ucontext) {
    const pid_t self = CurrentThreadId();
    int owner = 0;
    // The handler thread never hands a crash to itself: a fault there is a
    // crash inside the crash handling.
    const bool handlerThread = IsHandlerThread(self);
    if (handlerThread || !gCrashingTid.compare_exchange_strong(owner, self)) {
      if (!handlerThread && owner != self) {
        // Another thread is dumping: wait until it ends the process or
        // passes its signal on, then let ours go on the same way.
        while (gCrashPassedOn.load() == 0) FutexWait(&gCrashPassedOn, 0);
      } else {
        // A crash inside the crash handling: no second dump.
        RestoreOldHandlers();
      }
      ReRaiseIfNeeded(signo, info);
      return;
    }
    bool handled = false;
    for (int i = gHandlerCount.load() - 1; i >= 0 && !handled; --i) {
      handled = gHandlerStack[i]->HandleCrash(signo, info, ucontext);
    }
    if (handled) syscall(SYS_exit_group, signo);
    RestoreOldHandlers();
    gCrashPassedOn.store(1);
    FutexWakeAll(&gCrashPassedOn);
    ReRaiseIfNeeded(signo, info);
  }
};

namespace {

bool InstallAltStack() {
  if (sigaltstack(nullptr, &gOldAltStack) != 0) return false;
  if (!(gOldAltStack.ss_flags & SS_DISABLE) && gOldAltStack.ss_size >= kAltStackSize) return true;
  void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return false;
  stack_t ours = {};
  ours.ss_sp = stack;
  ours.ss_size = kAltStackSize;
  if (sigaltstack(&ours, nullptr) != 0) {
    munmap(stack, kAltStackSize);
    return false;
  }
  gOurAltStack = stack;
  return true;
}

void RestoreAltStack() {
  if (gOurAltStack == nullptr) return;
  stack_t current;
  // Only undo our own stack, and only on the thread that has it.
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == gOurAltStack) {
    stack_t old = gOldAltStack;
    if (old.ss_flags & SS_DISABLE) {
      old = stack_t{};
      old.ss_flags = SS_DISABLE;
    }
    sigaltstack(&old, nullptr);
    munmap(gOurAltStack, kAltStackSize);
  }
  gOurAltStack = nullptr;
}

bool InstallSignalHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], nullptr, &gOldActions[i]) != 0) return false;
  }
  struct sigaction sa = {};
  sa.sa_sigaction = CrashDispatch::OnSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // While one crash is handled, the other crash signals wait.
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &sa, nullptr) != 0) {
      for (int j = 0; j < i; ++j) sigaction(kSignals[j], &gOldActions[j], nullptr);
      return false;
    }
  }
  return true;
}

int CountCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return CPU_COUNT(&set);
}

}  // namespace

ExceptionHandler::ExceptionHandler(const std::string& dump_path, FilterCallback filter,
                                   MinidumpCallback callback, void* callback_context,
                                   bool install_handler)
    : filter_(filter), callback_(callback), callback_context_(callback_context) {
  dump_dir_[0] = '\0';
  minidump_id_[0] = '\0';
  set_dump_path(dump_path);
  if (install_handler) installed_ = Install();
}

ExceptionHandler::~ExceptionHandler() {
  if (installed_) {
    pthread_mutex_lock(&gInstallLock);
    const int count = gHandlerCount.load();
    int at = count - 1;
    while (at >= 0 && gHandlerStack[at] != this) --at;
    if (at >= 0) {
      for (int i = at; i + 1 < count; ++i) gHandlerStack[i] = gHandlerStack[i + 1];
      gHandlerCount.store(count - 1);
      if (count == 1) {
        RestoreOldHandlers();
        RestoreAltStack();
      }
    }
    pthread_mutex_unlock(&gInstallLock);
  }
  StopHandlerThread();
  if (work_ != nullptr) munmap(work_, sizeof(WorkArea));
}

void ExceptionHandler::set_dump_path(const std::string& dump_path) {
  dump_path_ = dump_path;
  // Kept in a fixed buffer for crash time; a longer path gives no dump.
  if (dump_path.size() < sizeof(dump_dir_)) {
    memcpy(dump_dir_, dump_path.c_str(), dump_path.size() + 1);
  } else {
    dump_dir_[0] = '\0';
  }
  PickNewName();
}

void ExceptionHandler::PickNewName() {
  uuid_t id;
  uuid_generate_random(id);
  uuid_unparse_lower(id, minidump_id_);
}

bool ExceptionHandler::Install() {
  void* area = mmap(nullptr, sizeof(WorkArea), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  work_ = static_cast<WorkArea*>(area);
  work_->cpuCount = CountCpus();
  if (!StartHandlerThread()) return false;
  pthread_mutex_lock(&gInstallLock);
  const int count = gHandlerCount.load();
  bool ok = count < kMaxHandlers;
  if (ok && count == 0) {
    ok = InstallAltStack();
    if (ok && !InstallSignalHandlers()) {
      RestoreAltStack();
      ok = false;
    }
    if (ok) {
      gCrashingTid.store(0);
      gCrashPassedOn.store(0);
    }
  }
  if (ok) {
    gHandlerStack[count] = this;
    gHandlerCount.store(count + 1);
  }
  pthread_mutex_unlock(&gInstallLock);
  return ok;
}

bool ExceptionHandler::StartHandlerThread() {
  if (pipe2(request_pipe_, O_CLOEXEC) != 0) return false;
  if (pipe2(reply_pipe_, O_CLOEXEC) != 0) return false;
  // The handler thread takes no asynchronous signals.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t thread;
  const int rc = pthread_create(&thread, nullptr, HandlerThreadMain, this);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) return false;
  handler_thread_ = thread;
  thread_started_ = true;
  // Wait until the thread has told its id.
  char byte;
  return ReadRetrying(reply_pipe_[0], &byte, 1) == 1;
}

void ExceptionHandler::StopHandlerThread() {
  if (thread_started_) {
    WriteAll(request_pipe_[1], "q", 1);
    pthread_join(static_cast<pthread_t>(handler_thread_), nullptr);
    thread_started_ = false;
  }
  for (int* fd : {&request_pipe_[0], &request_pipe_[1], &reply_pipe_[0], &reply_pipe_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void* ExceptionHandler::HandlerThreadMain(void* arg) {
  ExceptionHandler* self = static_cast<ExceptionHandler*>(arg);
  self->handler_tid_ = CurrentThreadId();
  // A fault on this thread must still reach the handlers.
  sigset_t crashSignals;
  sigemptyset(&crashSignals);
  for (int s : kSignals) sigaddset(&crashSignals, s);
  pthread_sigmask(SIG_UNBLOCK, &crashSignals, nullptr);
  WriteAll(self->reply_pipe_[1], "s", 1);
  for (;;) {
    char request;
    if (ReadRetrying(self->request_pipe_[0], &request, 1) != 1 || request == 'q') return nullptr;
    const char answer = self->WriteDumpAndCallBack() ? 1 : 0;
    WriteAll(self->reply_pipe_[1], &answer, 1);
  }
}

bool ExceptionHandler::HandleCrash(int signo, void* info, void* ucontext) {
  if (filter_ != nullptr && !filter_(callback_context_)) return false;
  CrashedThread& c = work_->crashed;
  c.signo = signo;
  c.tid = CurrentThreadId();
  memcpy(&c.info, info, sizeof(c.info));
  memcpy(&c.context, ucontext, sizeof(c.context));
  const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
  c.hasFpstate = uc->uc_mcontext.fpregs != nullptr;
  if (c.hasFpstate) memcpy(c.fpstate, uc->uc_mcontext.fpregs, sizeof(c.fpstate));
  if (!WriteAll(request_pipe_[1], "c", 1)) return false;
  char answer = 0;
  if (ReadRetrying(reply_pipe_[0], &answer, 1) != 1) return false;
  return answer == 1;
}

bool ExceptionHandler::WriteDumpAndCallBack() {
  char* path = work_->path;
  path[0] = '\0';
  const size_t dirLength = StringLength(dump_dir_);
  bool ok = dirLength > 0 && AppendString(path, sizeof(work_->path), dump_dir_) &&
            (dump_dir_[dirLength - 1] == '/' || AppendString(path, sizeof(work_->path), "/")) &&
            AppendString(path, sizeof(work_->path), minidump_id_) &&
            AppendString(path, sizeof(work_->path), ".dmp");
  CaptureSession session;
  if (ok) ok = WriteMinidump(path, work_, handler_tid_, &session);
  // The callback gets the directory as it was set, even one too long for
  // a dump (reading the string allocates nothing).
  const bool handled = callback_ != nullptr
                           ? callback_(dump_path_.c_str(), minidump_id_, callback_context_, ok)
                           : ok;
  ReleaseThreads(&session);
  return handled;
}

}  // namespace google_breakpad
