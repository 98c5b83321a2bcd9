// The toolkit's exception guard, logging call and user defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"
#include "toolkit/exception.h"
#include "toolkit/log.h"
#include "toolkit/user_defaults.h"

namespace {

TEST(ToolkitGuard, CatchesTheFirstExceptionRaisedInside) {
  ToolkitException caught;
  int after = 0;
  EXPECT_TRUE(ToolkitGuard(
      [&] {
        // This raise sets the frame's raised flag, so the second one returns before copying its
        // texts.
        ToolkitRaise("FirstException", "the first reason");
        ToolkitRaise("SecondException", "the second reason");
        ++after;  // nothing unwinds: the body goes on to its end
      },
      &caught));
  EXPECT_STREQ(caught.name, "FirstException");
  EXPECT_STREQ(caught.reason, "the first reason");
  EXPECT_EQ(after, 1);
}

TEST(ToolkitGuard, ReportsNothingWhenNothingIsRaised) {
  ToolkitException caught;
  // Without a raise caught is never written, so only the return value can be checked.
  EXPECT_FALSE(ToolkitGuard([] {}, &caught));
}

TEST(ToolkitGuard, InnermostGuardCatches) {
  ToolkitException outer, inner;
  bool innerCaught = false;
  // The raise marks only the innermost frame, the one that fills inner. The outer frame's raised
  // flag stays false, so the outer call returns false.
  EXPECT_FALSE(ToolkitGuard([&] { innerCaught = ToolkitGuard([] { ToolkitRaise("E", "r"); }, &inner); }, &outer));
  EXPECT_TRUE(innerCaught);
}

TEST(ToolkitGuard, LongTextsAreCut) {
  ToolkitException caught;
  const std::string longReason(2000, 'r');
  ASSERT_TRUE(ToolkitGuard([&] { ToolkitRaise("E", longReason.c_str()); }, &caught));
  // The reason field has 512 bytes, so 511 of the 2000 characters remain, followed by the
  // terminator.
  EXPECT_EQ(std::string(caught.reason), longReason.substr(0, sizeof(caught.reason) - 1));
}

// EXPECT_DEATH runs the statement in a child process, so the abort does not end the test program.
// Its pattern is a regular expression, hence the escaped brackets.
TEST(ToolkitGuardDeathTest, UncaughtExceptionIsLoggedAndAborts) {
  EXPECT_DEATH(ToolkitRaise("LostException", "nobody caught it"),
               "uncaught toolkit exception \\[LostException: nobody caught it\\]");
}

TEST(ToolkitLog, WritesOneLineToStandardError) {
  ::testing::internal::CaptureStderr();
  ToolkitLog("value %d [%s]", 42, "x");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "value 42 [x]\n");
}

// Points XDG_CONFIG_HOME at a scratch directory so that lookups read the test's own file and not
// the user's settings. The file is not created here; tests that need one write it.
class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  std::string File() const { return config_ / "orvex/user-defaults.conf"; }
  testsupport::ScratchDir config_;
};

TEST_F(UserDefaultsTest, FileIsInTheXdgConfigFolder) {
  char path[4096];
  ASSERT_TRUE(ToolkitUserDefaultsPath(path, sizeof(path)));
  EXPECT_EQ(std::string(path), File());
}

TEST_F(UserDefaultsTest, RelativeXdgConfigFallsBackToHome) {
  setenv("XDG_CONFIG_HOME", "relative", 1);
  const char* home = getenv("HOME");
  char path[4096];
  ASSERT_TRUE(ToolkitUserDefaultsPath(path, sizeof(path)));
  // Without an absolute HOME the path comes from g_get_home_dir, so there is no expected value to
  // compare with.
  if (home && home[0] == '/') {
    EXPECT_EQ(std::string(path), std::string(home) + "/.config/orvex/user-defaults.conf");
  }
}

TEST_F(UserDefaultsTest, ValuesAndAbsentKeys) {
  ASSERT_TRUE(testsupport::WriteFile(File(), "# comment\n[Defaults]\nOn=true\nOff=false\nOne=1\n"));
  ToolkitException caught;
  // The false result shows that the missing key was treated as absent and raised nothing.
  EXPECT_FALSE(ToolkitGuard(
      [] {
        EXPECT_TRUE(ToolkitUserDefaultBool("On"));
        EXPECT_FALSE(ToolkitUserDefaultBool("Off"));
        // GLib reads 1 as true, just like the word.
        EXPECT_TRUE(ToolkitUserDefaultBool("One"));
        EXPECT_FALSE(ToolkitUserDefaultBool("Missing"));
      },
      &caught));
}

TEST_F(UserDefaultsTest, UnreadableFileIsAnException) {
  // Root reads every file: look as nobody, who cannot read root's.
  TESTSUPPORT_SKIP_UNLESS_ROOT();
  // Mode 0600 keeps the file to its owner, while 0755 on the two directories lets other users pass
  // through them, so it is the file's own mode that refuses the read.
  ASSERT_TRUE(testsupport::WriteFile(File(), "[Defaults]\nOn=true\n", 0600));
  ASSERT_EQ(chmod(config_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((config_ / "orvex").c_str(), 0755), 0);
  const int outcome = testsupport::RunAsNobody([&] {
    ToolkitException caught;
    // Starts true so that a false afterwards must come from the call.
    bool value = true;
    const bool raised = ToolkitGuard([&] { value = ToolkitUserDefaultBool("On"); }, &caught);
    return raised && !value && std::string(caught.name) == "UserDefaultsReadException" ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0);
}

}  // namespace
