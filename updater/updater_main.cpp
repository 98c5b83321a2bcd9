#include "updater_main.h"

#include <fcntl.h>
#include <malloc.h>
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
#include "progress/progress_state.h"
#include "progress_ui.h"
#include "regular_file.h"
#include "update_globals.h"
#include "update_log.h"
#include "update_thread.h"

namespace {

const char kUsage[] = "Usage: updater <dir-path> [parent-pid [working-dir callback args...]]\n";

void* UpdateThreadEntry(void* arg) {
  UpdateThreadFunc(arg);
  return nullptr;
}

// The update directory is used as given, absolute or relative to the
// working directory (the installation root), but never empty (its names
// would be those of "/"), and short enough that every name the updater
// makes in it fits its buffer whole (a cut name could be another file).
bool UsableUpdateDir(const char* dir) {
  return dir[0] != '\0' && strlen(dir) + kLongestUpdateDirName <= kPathBufferSize - 1;
}

// "update.log", truncated, or null: never through a link, never a FIFO.
FILE* OpenLog(const char* dir) {
  char path[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/update.log", dir);
  const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return nullptr;
  FILE* log = fdopen(fd, "w");
  if (!log) close(fd);
  return log;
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

// Buffers of a block or more are mapped on their own and given back when
// freed: otherwise the allocator raises its threshold after such frees and
// keeps the next ones in its per-thread heaps, where the buffers that the
// decoding threads free stay part of the process, far past what it holds.
void KeepLargeBuffersMapped() {
  (void)mallopt(M_MMAP_THRESHOLD, 256 << 10);
}

}  // namespace

int UpdaterMain(int argc, char** argv, ProgressPresenter& presenter) {
  KeepLargeBuffersMapped();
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

  if (!gLogFP) gLogFP = OpenLog(gSourcePath);

  if (pthread_create(&sUpdateThread, nullptr, UpdateThreadEntry, nullptr) == 0) {
    (void)ShowProgressUI(presenter);
    pthread_join(sUpdateThread, nullptr);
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
