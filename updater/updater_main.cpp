#include "updater_main.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "file_utils.h"
#include "launch_child.h"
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

}  // namespace

int UpdaterMain(int argc, char** argv) {
  InitProgressUI(&argc, &argv);
  if (argc < 2) {
    fputs(kUsage, stderr);
    return 1;
  }
  if (argc > 2) {
    // Returns at once unless the process is a child of ours.
    pid_t parent = atoi(argv[2]);
    if (parent != 0) (void)waitpid(parent, nullptr, 0);
  }
  gSourcePath = argv[1];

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

  if (argc > 4) {
    setenv("NO_EM_RESTART", "", 1);
    setenv("VNT_LAUNCHED_CHILD", "1", 1);
    (void)!chdir(argv[3]);
    LaunchChild(argc - 4, argv + 4);
  }
  return 0;
}
