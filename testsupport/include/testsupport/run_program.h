#ifndef testsupport_run_program_h__
#define testsupport_run_program_h__

// Running a built program and collecting what it did.

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct RunOptions {
  // Changes to the inherited environment: "NAME=VALUE" sets NAME, a bare
  // "NAME" removes it.
  std::vector<std::string> env;
  // Standard input: this text when given, else the file `stdin_path`, else
  // /dev/null.
  std::optional<std::string> stdin_text;
  std::string stdin_path;
  // Standard output goes to this file (for example "/dev/full") instead of
  // being collected.
  std::string stdout_path;
  // Working directory of the program; "" keeps ours.
  std::string cwd;
  // The program's umask, fixed so that the bits of the files it makes do not
  // depend on who runs the tests.
  mode_t umask_value = 022;
  // A program still running after this many seconds is killed (0: no limit).
  int timeout_seconds = 120;
  // When the tests run as root: run as the user nobody (see unprivileged.h).
  bool as_nobody = false;
};

struct RunResult {
  // 0..255 when the program exited, -1 when a signal ended it or it never ran.
  int exit_status = -1;
  // The signal that ended it, 0 when it exited.
  int signal = 0;
  bool timed_out = false;
  // Why the program could not be started ("" when it was).
  std::string error;
  std::string out;
  std::string err;

  bool Exited(int status) const { return exit_status == status; }
};

// Everything a failed expectation should show: "exit 3", "signal 11" or the
// start error, then both outputs.
std::ostream& operator<<(std::ostream& stream, const RunResult& result);

// Runs argv[0] (a path, or a name looked up in PATH) with the arguments
// argv[1..] and waits for it. Its output and error go to memory files, so a
// process it leaves behind cannot hold the run open.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs `command` with /bin/sh -c.
RunResult RunShell(const std::string& command, const RunOptions& options = {});

// `text` single-quoted for /bin/sh.
std::string ShellQuote(const std::string& text);

// Runs `command` with /bin/sh -c in `cwd`, its output thrown away, and
// gives its exit status (-1 when a signal ended it) and, in *peakKiB, the
// most memory it held at once (its peak resident set, in KiB). For a
// command that execs the program it runs, that is the program's own.
int RunMeasured(const std::string& command, const std::string& cwd, long* peakKiB);

}  // namespace testsupport

#endif  // testsupport_run_program_h__
