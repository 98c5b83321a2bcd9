#include "progress_ui.h"

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "file_utils.h"
#include "progress_state.h"
#include "progress_window.h"
#include "status.h"

extern char** environ;

const char* sUpdatePath = nullptr;
StringTable sLabels;
std::atomic<float> sProgressVal{0.0f};
std::atomic<bool> sQuit{false};

namespace {
// Updates quicker than this never show a window.
const auto kShowDelay = std::chrono::milliseconds(500);
const float kShowLimit = 50.0f;
}  // namespace

int InitProgressUI(int* argc, char*** argv) {
  sUpdatePath = *argc > 1 ? (*argv)[1] : nullptr;
  return 0;
}

int ShowProgressUI() {
  std::this_thread::sleep_for(kShowDelay);
  if (sQuit.load() || sProgressVal.load() > kShowLimit) return 0;

  if (!sUpdatePath) return -1;
  char path[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/updater.ini", sUpdatePath);
  if (ReadStrings(path, &sLabels) != kStatusOk) return -1;

  (void)RunProgressWindow();
  return 0;
}

void QuitProgressUI() {
  sQuit.store(true);
}

void UpdateProgressUI(float value) {
  sProgressVal.store(value);
}

void LaunchChild(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  pid_t pid;
  (void)posix_spawn(&pid, argv[0], nullptr, nullptr, args.data(), environ);
}
