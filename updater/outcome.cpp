#include "outcome.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "progress_state.h"

namespace {

constexpr float kNotHeld = -1.0f;
std::atomic<float> sHeldProgress{kNotHeld};
std::atomic<int> sFinalStatus{-1};

}  // namespace

void HoldProgressDisplay() { sHeldProgress.store(sProgressVal.load()); }

float DisplayedProgress() {
  const float held = sHeldProgress.load();
  return held != kNotHeld ? held : sProgressVal.load();
}

void NoteFinalStatus(int status) { sFinalStatus.store(status); }

void PrintOutcomeLine(const char* updateDir) {
  const int status = sFinalStatus.load();
  if (status < 0 || !isatty(STDERR_FILENO)) return;
  if (status == 0) {
    fputs("update succeeded\n", stderr);
  } else {
    fprintf(stderr, "update failed (status %d): see %s/update.log\n", status, updateDir);
  }
}
