/*
 * Runs programs for tests and gathers their exit status or signal, output and start errors in a
 * RunResult. RunShell goes through RunProgram, which leads to RunProcess directly or by way of
 * RunProgramAsNobody. RunProcess prepares the streams, forks, waits with a time-out and only then
 * reads the output back. Captured output goes to memory files rather than pipes, so a child that
 * writes a lot does not block on a full pipe while the parent waits. RunMeasured stands apart: it
 * discards the output and reports peak memory.
 */
#include "testsupport/run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "testsupport/unprivileged.h"
#include "user_switch.h"

extern char** environ;

namespace testsupport {
namespace {

// What the child reports through its close-on-exec pipe when it cannot get
// as far as running the program.
struct StartFailure {
  int stage;
  int error;
};
enum Stage { kChangeDirectory = 1, kSwitchUser, kExecute };

std::vector<std::string> EditedEnvironment(const std::vector<std::string>& edits) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  for (const std::string& edit : edits) {
    const std::string name = edit.substr(0, edit.find('='));
    // With the edit "A=1" or a bare "A" the name is "A". The test for '=' right after it keeps an
    // entry such as "AB=2" from being removed too.
    std::erase_if(env, [&](const std::string& entry) {
      return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() &&
             entry[name.size()] == '=';
    });
    // An edit without '=' only removes the variable. Edits apply in order, so the last one for a
    // name wins.
    if (edit.find('=') != std::string::npos) env.push_back(edit);
  }
  return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The null at the
// end is how exec finds the end of the list.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An anonymous file in memory, with `text` in it, read from its start.
int MemoryFile(const char* name, const std::string& text) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(put);
  }
  // A forked child shares the file offset, so without this it would start reading at the end of
  // the text.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  // The child wrote through the same open file, so the offset stands where its output ended.
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

int OpenInput(const RunOptions& options) {
  // Given text wins over a path. With neither, the input is /dev/null and the program meets end of
  // file at once.
  if (options.stdin_text) return MemoryFile("stdin", *options.stdin_text);
  const std::string path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int OpenOutput(const RunOptions& options) {
  if (options.stdout_path.empty()) return MemoryFile("stdout", "");
  return open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Waits for `pid`, killing it once `timeout_seconds` have passed.
int WaitWithTimeout(pid_t pid, int timeout_seconds, bool* timed_out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  auto pause = std::chrono::microseconds(200);
  int status = 0;
  for (;;) {
    // A time-out of zero or less means none: the call then blocks until the child ends. Otherwise
    // it only polls, and the loop sleeps between tries.
    const pid_t done = waitpid(pid, &status, timeout_seconds > 0 ? WNOHANG : 0);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (timeout_seconds > 0 && std::chrono::steady_clock::now() >= deadline) {
      *timed_out = true;
      kill(pid, SIGKILL);
      // The killed child still has to be reaped, or it would stay behind as a zombie.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(pause);
    // The pause doubles from 200 to 400 and on to 12800 microseconds, then stays at 20000. Short
    // programs are noticed quickly and long ones cost few wake-ups.
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

std::string DescribeFailure(const StartFailure& failure, const std::vector<std::string>& argv,
                            const RunOptions& options) {
  std::string what;
  switch (failure.stage) {
    case kChangeDirectory:
      what = "cannot change to " + options.cwd;
      break;
    case kSwitchUser:
      what = "cannot become the user nobody";
      break;
    default:
      what = "cannot run " + argv[0];
      break;
  }
  return what + ": " + strerror(failure.error);
}

// Must be called right after the failed call, while errno is still its own. _exit leaves out the
// exit handlers and buffered output that the child copied from its parent.
[[noreturn]] void FailInChild(int report_fd, Stage stage) {
  const StartFailure failure{stage, errno};
  ssize_t ignored = write(report_fd, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

}  // namespace

RunResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options,
                     const UserIds* user) {
  RunResult result;
  if (argv.empty()) {
    result.error = "no program given";
    return result;
  }
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<std::string> arg_strings = argv;
  std::vector<std::string> env_strings = EditedEnvironment(options.env);
  std::vector<char*> args = PointersTo(arg_strings);
  std::vector<char*> envp = PointersTo(env_strings);
  const int in_fd = OpenInput(options);
  const int out_fd = OpenOutput(options);
  const int err_fd = MemoryFile("stderr", "");
  int report[2] = {-1, -1};
  // The pipe is made only when all three files are open. Until then both its ends are -1, which
  // the clean-up loop passes over.
  if (in_fd < 0 || out_fd < 0 || err_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
    result.error = std::string("cannot set up the program's input and output: ") + strerror(errno);
    for (int fd : {in_fd, out_fd, err_fd, report[0], report[1]}) {
      if (fd >= 0) close(fd);
    }
    return result;
  }

  const pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 stay open across the exec, while the close-on-exec originals and the
    // report pipe vanish with it.
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    umask(options.umask_value);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      FailInChild(report[1], kChangeDirectory);
    }
    // The switch comes after the directory change, so `cwd` is reached with the caller's rights,
    // but the program is looked up and run with the user's.
    if (user && !SwitchTo(*user)) FailInChild(report[1], kSwitchUser);
    execvpe(args[0], args.data(), envp.data());
    FailInChild(report[1], kExecute);
  }
  // The parent has to give up its writing end, or the read below would wait forever after a
  // successful exec instead of meeting end of file.
  close(report[1]);
  close(in_fd);
  if (pid < 0) {
    result.error = std::string("cannot fork: ") + strerror(errno);
  } else {
    const int status = WaitWithTimeout(pid, options.timeout_seconds, &result.timed_out);
    StartFailure failure{};
    // A successful exec closes the pipe with nothing in it and the read gives 0. A whole record
    // means the program never ran, so the child's 127 is not passed off as the program's status.
    if (read(report[0], &failure, sizeof failure) == static_cast<ssize_t>(sizeof failure)) {
      result.error = DescribeFailure(failure, argv, options);
    } else if (status != -1 && WIFEXITED(status)) {
      result.exit_status = WEXITSTATUS(status);
    } else if (status != -1 && WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }
  close(report[0]);
  // Output sent to a path of the caller's stays in that file and is not read back.
  if (options.stdout_path.empty()) result.out = ReadAll(out_fd);
  result.err = ReadAll(err_fd);
  close(out_fd);
  close(err_fd);
  return result;
}

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  if (options.as_nobody) return RunProgramAsNobody(argv, options);
  return RunProcess(argv, options, nullptr);
}

RunResult RunShell(const std::string& command, const RunOptions& options) {
  return RunProgram({"/bin/sh", "-c", command}, options);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // added and the quoting opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::ostream& operator<<(std::ostream& stream, const RunResult& result) {
  // The order matters: after a start error the other fields say nothing, and a time-out ends in
  // SIGKILL, so it has to be tested before the signal.
  if (!result.error.empty()) {
    stream << result.error;
  } else if (result.timed_out) {
    stream << "killed after its time-out";
  } else if (result.signal != 0) {
    stream << "killed by signal " << result.signal << " (" << strsignal(result.signal) << ")";
  } else {
    stream << "exit " << result.exit_status;
  }
  return stream << "\n--- standard output ---\n"
                << result.out << "\n--- standard error ---\n"
                << result.err << "\n---";
}

int RunMeasured(const std::string& command, const std::string& cwd, long* peakKiB) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // 127 stands both for a folder that cannot be entered and for a shell that cannot be started.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  // wait4 gives the usage of this child and the descendants it waited for, not a total over
  // earlier runs. On failure `peakKiB` is left as it was.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  *peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
