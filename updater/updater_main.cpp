#include "updater_main.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_utils.h"
#include "launch_child.h"
#include "outcome.h"
#include "progress_ui.h"
#include "update_globals.h"
#include "update_log.h"
#include "update_thread.h"

namespace {

const char kUsage[] = "Usage: updater <dir-path> [parent-pid [working-dir callback args...]]\n";

void* UpdateThreadEntry(void* arg) {
  UpdateThreadFunc(arg);
  return nullptr;
}

// The update directory must be absolute (the installation root is the
// working directory, and an empty path would mean "/"), and short enough
// that every name the updater makes in it fits its buffer whole.
bool UsableUpdateDir(const char* dir) {
  return dir[0] == '/' && strlen(dir) + kLongestUpdateDirName <= kPathBufferSize - 1;
}

// The usual soft limit of 1,024 descriptors is not the most an update may
// need: take what the hard limit allows.
void RaiseDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Another updater already works on this update directory (its log, status
// and journal): leave them all alone. The lock is held until exit.
bool UpdateDirTaken(const char* dir) {
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
}

}  // namespace

int UpdaterMain(int argc, char** argv) {
  InitProgressUI(&argc, &argv);
  if (argc < 2 || !UsableUpdateDir(argv[1])) {
    fputs(kUsage, stderr);
    return 1;
  }
  if (argc > 2) {
    // Returns at once unless the process is a child of ours.
    pid_t parent = atoi(argv[2]);
    if (parent != 0) (void)waitpid(parent, nullptr, 0);
  }
  gSourcePath = argv[1];
  if (UpdateDirTaken(gSourcePath)) return 0;
  RaiseDescriptorLimit();

  if (!gLogFP) {
    char path[kPathBufferSize];
    snprintf(path, sizeof(path), "%s/update.log", gSourcePath);
    gLogFP = fopen(path, "w");
  }

  pthread_t thread;
  if (pthread_create(&thread, nullptr, UpdateThreadEntry, nullptr) == 0) {
    (void)ShowProgressUI();
    pthread_join(thread, nullptr);
  }

  if (gLogFP) {
    fclose(gLogFP);
    gLogFP = nullptr;
  }
  PrintOutcomeLine(gSourcePath);

  if (argc > 4) {
    setenv("NO_EM_RESTART", "", 1);
    setenv("VNT_LAUNCHED_CHILD", "1", 1);
    (void)!chdir(argv[3]);
    LaunchChild(argc - 4, argv + 4);
  }
  return 0;
}
