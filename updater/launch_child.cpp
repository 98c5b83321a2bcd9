/*
 * Spawns the program with a null-terminated copy of its arguments and returns without waiting.
 */
#include "launch_child.h"

#include <spawn.h>
#include <sys/types.h>

#include <vector>

extern char** environ;

void LaunchChild(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  pid_t pid;
  (void)posix_spawn(&pid, argv[0], nullptr, nullptr, args.data(), environ);
}
