// make-update's progress line: drawn on standard error when it is a
// terminal (here a pseudo-terminal), never otherwise.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "update_test_helpers.h"

namespace {

constexpr int kColumns = 60;

struct TerminalRun {
  int exit_status = -1;
  std::string screen;  // every byte the program wrote to the terminal
};

// Runs make-update with standard input, output and error on a new
// pseudo-terminal of kColumns columns.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MAKE_UPDATE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  TerminalRun run;
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = kColumns;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the program has closed the terminal
    run.screen.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

TEST(make_update_progress, DrawnOnATerminalAndClearedBeforeTheSummary) {
  ScratchDir dir;
  WriteFile(dir / "new/a.txt", "a\n");
  WriteFile(dir / ("new/b/" + std::string(100, 'n') + ".txt"), "long\n");
  const std::string archive = dir / "update.upk";
  const TerminalRun run = RunOnTerminal({"full", dir / "new", archive});
  ASSERT_EQ(run.exit_status, 0) << run.screen;

  // The first drawing comes at once: the first file of two.
  EXPECT_EQ(run.screen.rfind("\rcomparing 0/2 files, 0 bytes/7 bytes: a.txt", 0), 0u) << run.screen;
  ScratchDir long_dir;
  WriteFile(long_dir / ("new/" + std::string(100, 'n') + ".txt"), "long\n");
  const TerminalRun long_run = RunOnTerminal({"full", long_dir / "new", long_dir / "update.upk"});
  ASSERT_EQ(long_run.exit_status, 0) << long_run.screen;
  // A line too long for the terminal keeps its end, the file's name.
  const std::string first = long_run.screen.substr(0, long_run.screen.find('\r', 1));
  EXPECT_EQ(first, "\r..." + std::string(kColumns - 1 - 3 - 4, 'n') + ".txt");
  // The line is blanked, then the summary follows on a clean line (the
  // terminal turns "\n" into "\r\n").
  const std::string summary = archive + ": 2 added, 0 patched, 0 removed, 0 unchanged\r\n";
  ASSERT_GE(run.screen.size(), summary.size());
  EXPECT_EQ(run.screen.substr(run.screen.size() - summary.size()), summary) << run.screen;
  const std::string drawn = run.screen.substr(0, run.screen.size() - summary.size());
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), '\r');
  EXPECT_EQ(drawn.find('\n'), std::string::npos) << "the progress never takes a second line";
  // Every drawing fits the terminal's width, so that "\r" redraws it.
  for (size_t at = 0; at < drawn.size();) {
    const size_t next = drawn.find('\r', at + 1);
    const size_t end = next == std::string::npos ? drawn.size() : next;
    EXPECT_LT(end - at - 1, static_cast<size_t>(kColumns)) << drawn.substr(at, end - at);
    at = end;
  }
}

TEST(make_update_progress, NothingWhenStandardErrorIsNoTerminal) {
  ScratchDir dir;
  WriteFile(dir / "new/a.txt", "a\n");
  const RunResult result = RunMakeUpdate({"full", dir / "new", dir / "update.upk"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

}  // namespace
