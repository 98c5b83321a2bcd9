/*
 * Gives tests small file helpers and a way to run a child program under a time limit. RunProgram
 * sends the child's output to files in a Scratch folder and reads them back once the child has
 * ended, so no pipe can fill up and block it. WriteRecordingReportClient and WaitForRecord meet
 * only through the file system: the script renames each finished record into place, and the waiter
 * polls for that name.
 */
#include "crash_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace crashtest {

Scratch::Scratch() {
  char templ[] = "/tmp/crashclient_test_XXXXXX";
  path_ = mkdtemp(templ) ? templ : "/tmp";
}

Scratch::~Scratch() {
  // The error_code overload reports file system errors here instead of throwing them out of a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text, int mode) {
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
  }
  // The inner scope has closed the file by now. chmod sets the exact mode, which the umask would
  // otherwise narrow, and it also applies to a file that already existed.
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int timeoutSeconds) {
  Scratch io;
  const std::string outPath = io / "out", errPath = io / "err";
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.push_back(*e);
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    // The name is compared together with its "=", so a change to PATH leaves PATHEXT alone.
    // Erasing first makes a set replace the inherited entry instead of adding a second one.
    envText.erase(std::remove_if(envText.begin(), envText.end(),
                                 [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; }),
                  envText.end());
    if (change.find('=') != std::string::npos) envText.push_back(change);
  }
  // These arrays point into argv and envText, which must stay unchanged until execve. They are
  // built before fork so that the child allocates nothing.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  RunResult r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // This wait blocks, so the killed child is reaped and status is filled in before it is
      // decoded below.
      waitpid(pid, &status, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.exited = WIFEXITED(status);
  r.exitStatus = r.exited ? WEXITSTATUS(status) : -1;
  r.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

void WriteRecordingReportClient(const std::string& folder) {
  // The arguments are recorded last, so once "faultpost.args" exists the environment record is
  // complete too.
  WriteFile(folder + "/faultpost",
            "#!/bin/sh\n"
            "env > \"$0.env.tmp\"\n"
            "mv \"$0.env.tmp\" \"$0.env\"\n"
            "printf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\"\n"
            "mv \"$0.args.tmp\" \"$0.args\"\n",
            0755);
}

std::string WaitForRecord(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (access(path.c_str(), F_OK) == 0) return ReadFile(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

}  // namespace crashtest
