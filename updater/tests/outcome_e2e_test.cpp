// What a user at a terminal sees at the end: one line telling the outcome
// (nothing of it without a terminal).

#include <sys/stat.h>

#include <string>

#include "test_support.h"

namespace {

// The built updater with standard error on a terminal (script(1) gives it
// one), on an update directory with or without an archive.
std::string RunOnTerminal(const ScratchDir& world, bool withArchive) {
  mkdir(world.File("install").c_str(), 0755);
  mkdir(world.File("update").c_str(), 0755);
  if (withArchive) {
    EXPECT_TRUE(WriteArchive(world.File("update/update.upk"),
                             {{"a.txt", "a\n", 0644}, {"update.manifest", "add \"a.txt\"\n", 0644}},
                             world.path()));
  }
  testsupport::RunOptions options;
  options.cwd = world.File("install");
  options.env = {"DISPLAY", "WAYLAND_DISPLAY"};
  const std::string updater = std::string(UPDATER_TEST_BIN_DIR) + "/updater";
  const RunResult result = RunShell("script -qec " + ShellQuote(ShellQuote(updater) + " " +
                                                                  ShellQuote(world.File("update"))) +
                                        " /dev/null",
                                    options);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

TEST(updater_outcome, AFinalLineOnATerminal) {
  ScratchDir good;
  EXPECT_EQ(RunOnTerminal(good, true), "update succeeded\r\n");
  ScratchDir bad;
  EXPECT_EQ(RunOnTerminal(bad, false),
            "update failed (status 6): see " + bad.File("update") + "/update.log\r\n");
}

TEST(updater_outcome, NothingWithoutATerminal) {
  ScratchDir world;
  mkdir(world.File("install").c_str(), 0755);
  mkdir(world.File("update").c_str(), 0755);
  testsupport::RunOptions options;
  options.cwd = world.File("install");
  const RunResult result =
      testsupport::RunProgram({std::string(UPDATER_TEST_BIN_DIR) + "/updater", world.File("update")}, options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(world.File("update/update.status")), "failed: 6\n");
}

}  // namespace
