// test_word_cache when the runtime has no timer component.

#include <gtest/gtest.h>

#include "testsupport/run_program.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;

// Without the timer component the frame text-run cache cannot track a run:
// each run is dropped at once, nothing is measured, and the exit status
// says so (1), silently.
TEST(GraphicsProgramsWithoutServices, WordCacheWithoutTimerExitsWithOne) {
  RunOptions options;
  options.env = {"ORVEX_TEST_WITHOUT=@orvex/timer;1"};
  RunResult result = RunProgram({TEST_WORD_CACHE_PATH}, options);
  EXPECT_TRUE(result.Exited(1)) << result;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
