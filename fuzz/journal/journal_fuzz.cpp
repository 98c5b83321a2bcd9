// Reads arbitrary bytes as the journal a killed run left in an
// installation, and recovers from it. The lines read first to last and
// last to first are the same; recovery never touches anything outside the
// installation root, never crashes, and removes the journal or fails.
// Each input is the journal after its "root" line (the installation's
// own, so that the lines are acted on), or, when it begins with a NUL,
// the whole journal.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "journal_lines.h"
#include "run_record.h"

namespace {

std::string sOutside;  // a file beside the installation root

void WriteFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) __builtin_trap();
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) __builtin_trap();
  close(fd);
}

// The installation: a scratch folder made once, the working directory.
std::string SetUp() {
  char base[] = "/tmp/journal-fuzz-XXXXXX";
  if (!mkdtemp(base)) __builtin_trap();
  sOutside = std::string(base) + "/outside";
  WriteFile(sOutside, "outside");
  const std::string root = std::string(base) + "/root";
  mkdir(root.c_str(), 0755);
  if (chdir(root.c_str()) != 0) __builtin_trap();
  char resolved[PATH_MAX];
  if (!getcwd(resolved, sizeof resolved)) __builtin_trap();
  return resolved;
}

void ResetTree() {
  mkdir("d", 0755);
  WriteFile("a", "a");
  WriteFile("b", "b");
  WriteFile("b.vnt-backup", "backup of b");
  WriteFile("d/c", "c");
}

std::vector<std::string> Lines(int fd, bool backward) {
  std::vector<std::string> lines;
  const JournalLines reader(fd);
  const auto visit = [&](std::string_view line) { lines.emplace_back(line); };
  if (!(backward ? reader.Backward(visit) : reader.Forward(visit))) __builtin_trap();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = SetUp();
  ResetTree();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string journal = size > 0 && data[0] == 0 ? input.substr(1) : "root " + root + "\n" + input;
  WriteFile(kJournalName, journal);

  const int fd = open(kJournalName, O_RDONLY | O_CLOEXEC);
  std::vector<std::string> forward = Lines(fd, false);
  std::vector<std::string> backward = Lines(fd, true);
  close(fd);
  if (std::vector<std::string>(backward.rbegin(), backward.rend()) != forward) __builtin_trap();

  const int status = RunRecord::Recover(kJournalName);
  struct stat st;
  const bool journalLeft = lstat(kJournalName, &st) == 0;
  if (status == 0 && journalLeft) __builtin_trap();
  if (status != 0 && !journalLeft) __builtin_trap();
  if (lstat(sOutside.c_str(), &st) != 0 || st.st_size != 7) __builtin_trap();
  unlink(kJournalName);
  return 0;
}
