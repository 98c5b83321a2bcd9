/*
 * Runs Xvfb as a child process and learns its display number through a pipe. Start spawns the
 * server with the write end open, then blocks on the read end until the number arrives; the
 * destructor ends the child and reaps it.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern char** environ;

namespace {

constexpr int kStartTimeoutMilliseconds = 10000;

}  // namespace

XvfbServer::~XvfbServer() {
  if (mPid <= 0) return;
  kill(mPid, SIGTERM);
  int status = 0;
  while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool XvfbServer::Start(std::string* error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  std::string fd_text = std::to_string(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keep the write end open in the server (dup2 onto itself clears
  // close-on-exec) and silence its chatter.
  posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp", nullptr};
  int rc = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy left open, a server that died early would not cause end of file, and the read
  // loop would wait for its time-out.
  close(fds[1]);
  if (rc != 0) {
    // Keeps the destructor from signalling a process that was not started.
    mPid = -1;
    close(fds[0]);
    *error = std::string("cannot start Xvfb: ") + std::strerror(rc);
    return false;
  }

  // The server writes its display number and a line feed once it is ready.
  std::string number;
  // Ends at the line feed, end of file, an error or a time-out, which applies to each byte rather
  // than the whole wait. "42" and a line feed give ":42".
  for (;;) {
    pollfd ready = {fds[0], POLLIN, 0};
    if (poll(&ready, 1, kStartTimeoutMilliseconds) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    *error = "Xvfb did not report a display";
    return false;
  }
  mDisplay = ":" + number;
  return true;
}
