// crash-demo: sets the crash client up and crashes the way its argument
// names, so that the dump, the annotation file and the report client can
// be seen (and tested).
//
//   crash-demo [--dump-dir DIR] [--xre DIR] [--earlier-handler] [--unset] WAY
//
// --dump-dir: where the dump goes (else the user's temporary folder).
// --xre: the folder that holds the report client "faultpost".
// --earlier-handler: install a handler of our own before the client's; it
//   says so on standard error and ends the process with status 70.
// --unset: tear the client down again before the crash.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "crash_ways.h"
#include "nsCOMPtr.h"
#include "nsFaultpost.h"
#include "nsILocalFile.h"
#include "nsOrvex.h"
#include "nsReadableUtils.h"
#include "nsString.h"

// Present only when a test preloads its allocation trap: armed just
// before the crash, it aborts on any later allocation.
extern "C" void faultpost_test_arm_malloc_trap() __attribute__((weak));

namespace {

constexpr int kEarlierHandlerStatus = 70;
constexpr int kEarlierSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

void EarlierHandler(int signo, siginfo_t*, void*) {
  char line[] = "crash-demo: earlier handler saw signal   \n";
  line[sizeof(line) - 4] = static_cast<char>('0' + signo / 10);
  line[sizeof(line) - 3] = static_cast<char>('0' + signo % 10);
  (void)!write(STDERR_FILENO, line, sizeof(line) - 1);
  _exit(kEarlierHandlerStatus);
}

void InstallEarlierHandler() {
  struct sigaction sa = {};
  sa.sa_sigaction = EarlierHandler;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int s : kEarlierSignals) sigaction(s, &sa, nullptr);
}

int Usage() {
  fprintf(stderr, "usage: crash-demo [--dump-dir DIR] [--xre DIR] [--earlier-handler] [--unset] %s\n",
          CrashWayNames());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dumpDir = nullptr;
  const char* xreDir = "";
  bool earlier = false;
  bool unset = false;
  const char* way = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--dump-dir") == 0 && i + 1 < argc) dumpDir = argv[++i];
    else if (strcmp(argv[i], "--xre") == 0 && i + 1 < argc) xreDir = argv[++i];
    else if (strcmp(argv[i], "--earlier-handler") == 0) earlier = true;
    else if (strcmp(argv[i], "--unset") == 0) unset = true;
    else if (argv[i][0] != '-' && way == nullptr) way = argv[i];
    else return Usage();
  }
  CrashFunction crash = way ? FindCrashWay(way) : nullptr;
  if (!crash) return Usage();

  if (earlier) InstallEarlierHandler();
  NS_InitORVEX2_P(nullptr, nullptr, nullptr);
  nsCOMPtr<nsILocalFile> xre;
  nsresult rv = NS_NewNativeLocalFile(nsDependentCString(xreDir), PR_TRUE, getter_AddRefs(xre));
  if (NS_FAILED(rv)) {
    fprintf(stderr, "crash-demo: %s: not a usable folder (0x%x)\n", xreDir, static_cast<unsigned>(rv));
    return 1;
  }
  rv = Faultpost::SetExceptionHandler(xre, nullptr);
  if (NS_FAILED(rv)) {
    fprintf(stderr, "crash-demo: the crash client could not be set up (0x%x)\n", static_cast<unsigned>(rv));
    return 1;
  }
  if (dumpDir) {
    nsString path;
    if (!AppendUTF8toUTF16(nsDependentCString(dumpDir), path)) return 1;  // out of memory
    Faultpost::SetMinidumpPath(path);
  }
  Faultpost::AnnotateCrashReport(NS_LITERAL_CSTRING("CrashWay"), nsDependentCString(way));
  if (unset) Faultpost::UnsetExceptionHandler();

  if (faultpost_test_arm_malloc_trap) faultpost_test_arm_malloc_trap();
  crash();
  return 0;
}
