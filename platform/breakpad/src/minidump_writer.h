#ifndef breakpad_minidump_writer_h__
#define breakpad_minidump_writer_h__

#include <sys/types.h>

#include "google_breakpad/exception_handler.h"
#include "crash_context.h"
#include "thread_capture.h"

namespace google_breakpad {

// Writes the minidump of the crash in work->crashed to path (created 0600,
// O_EXCL|O_NOFOLLOW). The other threads (all but handlerTid, the caller)
// are stopped first and stay stopped until the caller passes session to
// ReleaseThreads. Plain system calls only. False when the file could not
// be created or written in full.
bool WriteMinidump(const char* path, ExceptionHandler::WorkArea* work, pid_t handlerTid,
                   CaptureSession* session);

}  // namespace google_breakpad

#endif  // breakpad_minidump_writer_h__
