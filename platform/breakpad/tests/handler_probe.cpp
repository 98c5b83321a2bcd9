// handler_probe MODE DIR [N]: sets a crash handler up with the dump folder
// DIR and crashes (a write through a null pointer) in a way MODE chooses.
//   threads N        N other threads wait while the main thread crashes
//   callback-crash   the after-dump callback crashes itself
//   filter-declines  the filter says the crash is not ours
//   planted-link     a symbolic link to DIR/victim waits where the dump goes
//   not-dumpable N   as threads, in a process marked not dumpable
// The callback answers true, so the process ends with status 11.
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "google_breakpad/exception_handler.h"

namespace {

bool DumpWritten(const char*, const char*, void*, bool succeeded) { return succeeded; }

bool CrashingCallback(const char*, const char*, void*, bool) {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 2;
  return true;
}

bool Decline(void*) { return false; }

void* Wait(void*) {
  for (;;) pause();
  return nullptr;
}

__attribute__((noinline)) void Crash() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* mode = argv[1];
  google_breakpad::ExceptionHandler::MinidumpCallback callback = DumpWritten;
  google_breakpad::ExceptionHandler::FilterCallback filter = nullptr;
  if (strcmp(mode, "callback-crash") == 0) callback = CrashingCallback;
  if (strcmp(mode, "filter-declines") == 0) filter = Decline;
  google_breakpad::ExceptionHandler handler(argv[2], filter, callback, nullptr, true);
  if (!handler.IsInstalled()) return 3;
  if (strcmp(mode, "planted-link") == 0) {
    const std::string dump = std::string(argv[2]) + "/" + handler.next_minidump_id() + ".dmp";
    if (symlink((std::string(argv[2]) + "/victim").c_str(), dump.c_str()) != 0) return 4;
  }
  if (strcmp(mode, "not-dumpable") == 0) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  if ((strcmp(mode, "threads") == 0 || strcmp(mode, "not-dumpable") == 0) && argc > 3) {
    const int count = atoi(argv[3]);
    std::vector<pthread_t> threads(static_cast<size_t>(count));
    for (pthread_t& t : threads) pthread_create(&t, nullptr, Wait, nullptr);
  }
  Crash();
  return 0;
}
