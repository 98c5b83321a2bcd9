#include "outcome.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> sFinalStatus{-1};

}  // namespace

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
