// The 2^28 limit of a generation: the state word has 28 index bits, so the
// newest generation takes 268,435,456 objects and refuses the next one.
// Needs about 4 GiB; skipped when the machine has less to spare.

#include <stdio.h>

#include <memory>

#include "tracker_test_support.h"

namespace {

unsigned long long AvailableMemoryBytes() {
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
  }
  fclose(f);
  return kb * 1024;
}

class LimitTest : public RuntimeTest {};

TEST_F(LimitTest, FullNewestGenerationRefusesTheNextObject) {
  if (AvailableMemoryBytes() < (8ull << 30)) GTEST_SKIP() << "needs 8 GiB of free memory";
  const size_t kLimit = size_t(1) << 28;
  std::unique_ptr<Item[]> items(new Item[kLimit]);
  TestTracker<2> tracker(0);
  for (size_t i = 0; i < kLimit; ++i) {
    ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&items[i]))) << "at " << i;
  }
  EXPECT_EQ(items[kLimit - 1].state.Index(), kLimit - 1);
  Item extra;
  EXPECT_TRUE(NS_FAILED(tracker.TrackObject(&extra)));
  EXPECT_EQ(extra.state.Generation(), 15u);
  EXPECT_FALSE(extra.state.IsTracked());
}

}  // namespace
