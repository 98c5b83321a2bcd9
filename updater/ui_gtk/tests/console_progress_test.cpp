/*
 * Checks the text form of the progress bar: a table of titles and values goes through
 * FormatConsoleProgressLine, and each result is compared with the whole expected line. The rows
 * hold the bar at 30 cells, the percentage at three columns and the title at 40 characters at
 * most.
 */
#include "console_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct LineCase {
  const char* name;
  const char* title;
  float value;
  const char* expected;
};

// Bar and percentage both round down: 9.9 would fill 2.97 of the 30 cells, and the line shows 2
// cells and 9%. An empty title also drops the space before the bar.
const LineCase kLineCases[] = {
    {"start", "Update", 0.0f, "Update [------------------------------]   0%"},
    {"half", "Update", 50.0f, "Update [###############---------------]  50%"},
    {"fraction rounds down", "Update", 9.9f, "Update [##----------------------------]   9%"},
    {"done", "Update", 100.0f, "Update [##############################] 100%"},
    {"below range", "Update", -3.0f, "Update [------------------------------]   0%"},
    {"above range", "Update", 250.0f, "Update [##############################] 100%"},
    {"not a number", "Update", std::numeric_limits<float>::quiet_NaN(),
     "Update [------------------------------]   0%"},
    {"empty title", "", 0.0f, "[------------------------------]   0%"},
    {"escape in title", "\x1B]0;x\x07Up", 0.0f, "?]0;x?Up [------------------------------]   0%"},
    {"invalid UTF-8 title", "Up\xFF", 0.0f, "Up\xEF\xBF\xBD [------------------------------]   0%"},
    {"long title is cut", "0123456789012345678901234567890123456789EXTRA", 0.0f,
     "0123456789012345678901234567890123456789 [------------------------------]   0%"},
};

TEST(ConsoleProgress, FormatsOneLineWithTitleBarAndPercent) {
  for (const LineCase& c : kLineCases) {
    EXPECT_EQ(FormatConsoleProgressLine(c.title, c.value), c.expected) << c.name;
  }
}

}  // namespace
