#ifndef google_breakpad_exception_handler_h__
#define google_breakpad_exception_handler_h__

// A crash handler that writes a minidump of the process when it receives
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT or SIGTRAP.
//
// Set-up (the constructor) does all the work that needs memory or locks:
// it picks the dump name (a random UUID), starts the handler thread,
// installs an alternate signal stack on the calling thread (a larger one
// already there is kept) and the signal handlers (SA_SIGINFO|SA_ONSTACK).
// At crash time the crashing thread only hands the signal to the handler
// thread and waits; the handler thread stops the other threads (through
// a helper process that attaches to them with ptrace), writes
// <dump directory>/<name>.dmp with plain system calls (created 0600,
// O_EXCL|O_NOFOLLOW), and calls the callback.
//
// The callback's answer decides what happens next: true ends the process
// at once with the signal number as its exit status; false (or no dump)
// restores the handlers installed before ours and passes the signal on,
// so they and the default action see it as if we had not been there.
// A second crash while dumping, or crashes on two threads at once, give
// one dump and never hang.
//
// Handlers nest: the newest one sees a crash first. Destruction uninstalls;
// the last one restores the earlier signal handlers and signal stack.

#include <string>

namespace google_breakpad {

class ExceptionHandler {
 public:
  // Called at crash time before anything is written; false means "not
  // ours": no dump, the signal goes on.
  typedef bool (*FilterCallback)(void* context);
  // Called after the dump was tried (succeeded tells whether it was
  // written). Runs on the handler thread: it must not allocate or lock.
  typedef bool (*MinidumpCallback)(const char* dump_path, const char* minidump_id,
                                   void* context, bool succeeded);

  ExceptionHandler(const std::string& dump_path, FilterCallback filter,
                   MinidumpCallback callback, void* callback_context, bool install_handler);
  ~ExceptionHandler();
  ExceptionHandler(const ExceptionHandler&) = delete;
  ExceptionHandler& operator=(const ExceptionHandler&) = delete;

  // Replaces the dump directory and picks a fresh dump name.
  void set_dump_path(const std::string& dump_path);
  std::string dump_path() const { return dump_path_; }
  // The name (without extension) that the next dump gets.
  const char* next_minidump_id() const { return minidump_id_; }

  // Whether the handler is in place: false when install_handler was false
  // or set-up could not get its signal stack, handler thread or buffers.
  bool IsInstalled() const { return installed_; }

  struct WorkArea;  // crash-time storage, made at set-up

 private:
  friend struct CrashDispatch;
  void PickNewName();
  bool Install();
  bool StartHandlerThread();
  void StopHandlerThread();
  static void* HandlerThreadMain(void* self);
  // On the crashing thread: hands the crash to the handler thread and
  // waits for the callback's answer.
  bool HandleCrash(int signo, void* info, void* ucontext);
  // On the handler thread.
  bool WriteDumpAndCallBack();

  std::string dump_path_;
  FilterCallback filter_;
  MinidumpCallback callback_;
  void* callback_context_;
  bool installed_ = false;
  bool thread_started_ = false;
  char dump_dir_[4096];
  char minidump_id_[40];
  int request_pipe_[2] = {-1, -1};
  int reply_pipe_[2] = {-1, -1};
  unsigned long handler_thread_ = 0;
  volatile int handler_tid_ = 0;
  WorkArea* work_ = nullptr;
};

}  // namespace google_breakpad

#endif  // google_breakpad_exception_handler_h__
