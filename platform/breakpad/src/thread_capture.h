#ifndef breakpad_thread_capture_h__
#define breakpad_thread_capture_h__

// Stopping the other threads of the crashed process. A thread cannot
// ptrace its own process, so a helper process (a raw clone, which runs no
// fork handlers and takes no library lock) attaches to every thread,
// records its registers into the shared thread records and keeps the
// threads stopped until the writer releases them.

#include <sys/types.h>

#include "crash_context.h"

namespace google_breakpad {

// Lists the process's threads from /proc/self/task into work->threads
// (io as scratch). Returns the count.
int ListThreads(ThreadRecord* threads, int max, char* io);

struct CaptureSession {
  pid_t helper = -1;
  int releaseFd = -1;
  bool madeDumpable = false;
  bool allowedTracer = false;
};

// Starts the helper, which stops and records every listed thread except
// skipA and skipB (the handler thread and the crashed thread, whose state
// we have). Waits until the helper has recorded them (or gave up).
bool CaptureThreads(ThreadRecord* threads, int count, pid_t skipA, pid_t skipB,
                    CaptureSession* session);

// Lets the stopped threads run again, reaps the helper and takes back the
// ptrace permissions given for it.
void ReleaseThreads(CaptureSession* session);

}  // namespace google_breakpad

#endif  // breakpad_thread_capture_h__
