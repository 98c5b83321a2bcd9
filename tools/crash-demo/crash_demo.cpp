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
//
// Before the crash it prints where the dump and the annotation file will
// be, or on standard error why no dump can be written there.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "crash_ways.h"
#include "folders/user_temporary_folder.h"
#include "google_breakpad/exception_handler.h"
#include "nsCOMPtr.h"
#include "crashclient/nsFaultpost.h"
#include "nsILocalFile.h"
#include "nsOrvex.h"
#include "nsReadableUtils.h"
#include "nsString.h"
#include "tool_cli.h"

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

constexpr char kTool[] = "crash-demo";
// The crash client builds the dump's and the annotation file's paths in
// buffers of this size, and its handler keeps the folder in one of 4096.
constexpr size_t kClientPathBuffer = 1024;
constexpr size_t kHandlerFolderBuffer = 4096;

std::string UsageText() {
  return std::string("usage: crash-demo [--dump-dir DIR] [--xre DIR] [--earlier-handler] [--unset] ") +
         CrashWayNames() + "\n";
}

std::string HelpText() {
  return UsageText() +
         "Sets the crash client up and crashes the way named, to show the dump, the\n"
         "annotation file and the report client.\n"
         "  --dump-dir DIR     where the dump goes (else the user's temporary folder)\n"
         "  --xre DIR          the folder that holds the report client \"faultpost\"\n"
         "  --earlier-handler  a handler of our own before the client's; it says so\n"
         "                     and ends the process with status 70\n"
         "  --unset            tear the client down again before the crash\n"
         "  -h, --help         this text;  --version  the version\n";
}

// Why a setting failed, in words.
const char* ResultText(nsresult rv) {
  switch (rv) {
    case NS_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case NS_ERROR_FILE_UNRECOGNIZED_PATH:
      return "not an absolute path";
    default:
      return "refused";
  }
}

// Says where the crash will leave its files, or why it cannot leave them
// (the crash still goes on: what the client does then is part of the demo).
void TellWhereTheDumpGoes() {
  std::string folder, dump, extra;
  if (!Faultpost::GetNextCrashFiles(&folder, &dump, &extra)) {
    fprintf(stderr, "%s: the crash client is off: no dump will be written\n", kTool);
    return;
  }
  struct stat info;
  if (folder.size() >= kHandlerFolderBuffer) {
    fprintf(stderr, "%s: no dump can be written: the dump folder's path is longer than %zu bytes\n",
            kTool, kHandlerFolderBuffer - 1);
  } else if (stat(folder.c_str(), &info) != 0) {
    fprintf(stderr, "%s: no dump can be written: %s\n", kTool, toolcli::FileError(folder, errno).c_str());
  } else if (!S_ISDIR(info.st_mode)) {
    fprintf(stderr, "%s: no dump can be written: %s\n", kTool, toolcli::FileError(folder, ENOTDIR).c_str());
  } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
    fprintf(stderr, "%s: no dump can be written: %s\n", kTool, toolcli::FileError(folder, errno).c_str());
  } else {
    printf("%s: dump: %s\n", kTool, dump.c_str());
    if (extra.size() < kClientPathBuffer && dump.size() < kClientPathBuffer) {
      printf("%s: annotations: %s\n", kTool, extra.c_str());
    } else {
      printf("%s: no annotation file: its path is longer than %zu bytes\n", kTool, kClientPathBuffer - 1);
    }
  }
  fflush(stdout);
}

// A folder (or a link) that is a link, another user's or writable by
// others is refused before anything is written; a path that is no folder at
// all is left to the report of TellWhereTheDumpGoes.
bool IsUnsafeDumpFolder(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) return false;
  return folders::CheckUserFolder(path) == folders::FolderCheck::kRefused;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dumpDir = nullptr;
  const char* xreDir = "";
  bool earlier = false;
  bool unset = false;
  const char* way = nullptr;
  const std::string usage = UsageText();
  for (int i = 1; i < argc; ++i) {
    if (toolcli::IsHelp(argv[i])) return toolcli::PrintHelp(HelpText().c_str());
    if (toolcli::IsVersion(argv[i])) return toolcli::PrintVersion(kTool);
  }
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--dump-dir") == 0 && i + 1 < argc) dumpDir = argv[++i];
    else if (strcmp(argv[i], "--xre") == 0 && i + 1 < argc) xreDir = argv[++i];
    else if (strcmp(argv[i], "--earlier-handler") == 0) earlier = true;
    else if (strcmp(argv[i], "--unset") == 0) unset = true;
    else if (argv[i][0] != '-' && way == nullptr) way = argv[i];
    else if (strcmp(argv[i], "--dump-dir") != 0 && strcmp(argv[i], "--xre") != 0 && argv[i][0] == '-')
      return toolcli::UnknownOption(kTool, argv[i], usage.c_str());
    else return toolcli::UsageError(usage.c_str());
  }
  CrashFunction crash = way ? FindCrashWay(way) : nullptr;
  if (!crash && way) fprintf(stderr, "%s: unknown way to crash: %s\n", kTool, way);
  if (!crash) return toolcli::UsageError(usage.c_str());
  if (dumpDir && IsUnsafeDumpFolder(dumpDir)) {
    fprintf(stderr, "crash-demo: %s: refused as dump folder (a link, another user's, or writable by others)\n",
            dumpDir);
    return 1;
  }

  if (earlier) InstallEarlierHandler();
  NS_InitORVEX2_P(nullptr, nullptr, nullptr);
  nsCOMPtr<nsILocalFile> xre;
  nsresult rv = NS_NewNativeLocalFile(nsDependentCString(xreDir), PR_TRUE, getter_AddRefs(xre));
  if (NS_FAILED(rv)) {
    fprintf(stderr, "crash-demo: %s: not a usable folder: %s\n", xreDir, ResultText(rv));
    return 1;
  }
  rv = Faultpost::SetExceptionHandler(xre, nullptr);
  if (NS_FAILED(rv)) {
    fprintf(stderr, "crash-demo: the crash client could not be set up: %s\n",
            rv == NS_ERROR_OUT_OF_MEMORY ? "out of memory"
                                         : "no temporary folder, or the crash handler could not be installed");
    return 1;
  }
  if (dumpDir) {
    nsString path;
    if (!AppendUTF8toUTF16(nsDependentCString(dumpDir), path)) return 1;  // out of memory
    rv = Faultpost::SetMinidumpPath(path);
    if (NS_FAILED(rv) && rv != NS_ERROR_NOT_INITIALIZED) {
      fprintf(stderr, "crash-demo: %s: the crash client refused the dump folder: %s\n", dumpDir, ResultText(rv));
    }
  }
  Faultpost::AnnotateCrashReport(NS_LITERAL_CSTRING("CrashWay"), nsDependentCString(way));
  if (unset) Faultpost::UnsetExceptionHandler();
  TellWhereTheDumpGoes();

  if (faultpost_test_arm_malloc_trap) faultpost_test_arm_malloc_trap();
  crash();
  return 0;
}
