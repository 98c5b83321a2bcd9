#include "progress_ui.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "file_utils.h"
#include "progress/progress_presenter.h"
#include "progress/progress_state.h"
#include "status.h"
#include "strings_file.h"

namespace {
// Updates quicker than this never show a window.
const auto kShowDelay = std::chrono::milliseconds(500);
const float kShowLimit = 50.0f;
}  // namespace

int InitProgressUI(int* argc, char*** argv) {
  sUpdatePath = *argc > 1 ? (*argv)[1] : nullptr;
  return 0;
}

int ShowProgressUI(ProgressPresenter& presenter) {
  // An update done before the delay shows nothing: no need to sit it out.
  const auto due = std::chrono::steady_clock::now() + kShowDelay;
  while (!sQuit.load() && std::chrono::steady_clock::now() < due) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (sQuit.load() || sProgressVal.load() > kShowLimit) return 0;

  if (!sUpdatePath) return -1;
  char path[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/updater.ini", sUpdatePath);
  if (ReadStrings(path, &sLabels) != kStatusOk) return -1;

  (void)presenter.Present();
  return 0;
}

void QuitProgressUI() {
  sQuit.store(true);
}

void UpdateProgressUI(float value) {
  sProgressVal.store(value);
}
