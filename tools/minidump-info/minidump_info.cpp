// minidump-info DUMP: prints what a minidump holds (the crash, the threads,
// the modules, the streams). Exit status 1 for a file that cannot be read,
// is not a minidump or is cut short; 2 for a wrong command line.
//
// The dump is read by parts (pread), never whole: its size does not matter.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "minidump_reader.h"
#include "tool_cli.h"

namespace {

constexpr char kTool[] = "minidump-info";
constexpr char kUsage[] = "usage: minidump-info DUMP\n";
constexpr char kHelp[] =
    "usage: minidump-info DUMP\n"
    "Prints what the minidump DUMP holds: the crash (signal, code, address and\n"
    "thread), each thread's registers, the modules with their build IDs and\n"
    "the stream types.\n"
    "  -h, --help  this text;  --version  the version\n";

int FileFailure(const char* path, const char* reason) {
  fprintf(stderr, "%s: %s: %s\n", kTool, path, reason);
  return toolcli::kExitFailure;
}

int Describe(const char* path) {
  // Non-blocking, so that a FIFO cannot hold the open.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileFailure(path, strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int reason = errno;
    close(fd);
    return FileFailure(path, strerror(reason));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return FileFailure(path, S_ISDIR(info.st_mode) ? strerror(EISDIR) : "not a regular file");
  }
  const FileDumpBytes bytes(fd, static_cast<uint64_t>(info.st_size));
  DumpSummary summary;
  std::string problem;
  const ReadStatus status = ReadMinidump(bytes, &summary, &problem);
  close(fd);
  switch (status) {
    case ReadStatus::kNotMinidump:
      return FileFailure(path, "not a minidump");
    case ReadStatus::kCutShort:
      fprintf(stderr, "%s: %s: cut short (%s reaches past the end)\n", kTool, path, problem.c_str());
      return toolcli::kExitFailure;
    case ReadStatus::kReadError:
      return FileFailure(path, problem.c_str());
    case ReadStatus::kOk:
      break;
  }
  fputs(FormatSummary(summary).c_str(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write standard output: %s\n", kTool, strerror(errno));
    return toolcli::kExitFailure;
  }
  return toolcli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const int standard = toolcli::HandleHelpOrVersion(argc, argv, kTool, kHelp);
  if (standard >= 0) return standard;
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--") == 0) {
    first = 2;  // a dump whose name begins with "-"
  } else if (argc > 1 && argv[1][0] == '-' && argv[1][1] != '\0') {
    return toolcli::UnknownOption(kTool, argv[1], kUsage);
  }
  if (argc != first + 1) return toolcli::UsageError(kUsage);
  return Describe(argv[first]);
}
