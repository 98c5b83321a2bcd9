// End-to-end: how the built updater starts the application again, seen by
// record_launch, a stand-in application that writes down its arguments,
// working directory, the two variables the updater sets and the descriptors
// it inherited. Every relaunch case of the updater is here.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using Lines_ = std::vector<std::string>;

const std::string kUpdater = std::string(UPDATER_TEST_BIN_DIR) + "/updater";
const std::string kRecorder = std::string(UPDATER_TEST_TOOLS_DIR) + "/record_launch";

class updater_relaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kUpdater) || !Exists(kRecorder)) GTEST_SKIP() << "updater or record_launch not built";
    for (const char* sub : {"install", "update", "staging", "work"}) {
      mkdir(mWorld.File(sub).c_str(), 0755);
    }
  }

  // An update that replaces "a" (or, with `failing`, one whose only action
  // fails in Execute).
  void MakeUpdate(bool failing = false) {
    mWorld.Write("install/a", "old a");
    std::vector<TestItem> items = {{"update.manifest", "add \"a\"\n", 0644}};
    if (!failing) items.push_back({"a", "new a", 0644});
    ASSERT_TRUE(WriteArchive(mWorld.File("update/update.upk"), items, mWorld.File("staging")));
  }

  std::string Record() const { return mWorld.File("work/launch.rec"); }

  // Runs the updater from install/ with the update directory and `args`
  // (already quoted), under `env` (arguments of env(1), already quoted).
  RunResult RunUpdater(const std::string& args, const std::string& env = "") {
    return RunShell("cd " + ShellQuote(mWorld.File("install")) + " && env " + env +
                    " RECORD_LAUNCH_FILE=" + ShellQuote(Record()) + " " + ShellQuote(kUpdater) +
                    " " + ShellQuote(mWorld.File("update")) + (args.empty() ? "" : " " + args));
  }

  // What record_launch wrote, waiting up to 10 s for it; empty when nothing
  // was launched.
  Lines_ WaitForRecord(bool expectLaunch = true) const {
    const int tries = expectLaunch ? 200 : 6;
    for (int i = 0; i < tries && !Exists(Record()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Lines(ReadFile(Record()));
  }

  // The descriptor line of a program started from here without the updater:
  // the relaunched application may inherit no more than that.
  std::string BaselineDescriptors() {
    const std::string baseline = mWorld.File("work/baseline.rec");
    RunResult run = RunShell("RECORD_LAUNCH_FILE=" + ShellQuote(baseline) + " " +
                                 ShellQuote(kRecorder) + " </dev/null");
    EXPECT_EQ(run.exit_status, 0);
    Lines_ lines = Lines(ReadFile(baseline));
    return lines.empty() ? "" : lines.back();
  }

  ScratchDir mWorld;
};

TEST_F(updater_relaunch, ProgramWithArgumentsDirectoryAndEnvironment) {
  MakeUpdate();
  const std::string work = mWorld.File("work");
  const std::string fds = BaselineDescriptors();
  struct {
    const char* name;
    std::string env;
    std::string args;
    Lines_ expected;
  } cases[] = {
      {"arguments, stale variables replaced",
       "NO_EM_RESTART=stale VNT_LAUNCHED_CHILD=0",
       "0 " + ShellQuote(work) + " " + ShellQuote(kRecorder) + " -a 'b c' '' '*'",
       {"argc=5", "arg[1]=-a", "arg[2]=b c", "arg[3]=", "arg[4]=*", "cwd=" + work,
        "NO_EM_RESTART=", "VNT_LAUNCHED_CHILD=1", fds}},
      {"no arguments, variables unset before",
       "-u NO_EM_RESTART -u VNT_LAUNCHED_CHILD",
       "0 " + ShellQuote(work) + " " + ShellQuote(kRecorder),
       {"argc=1", "cwd=" + work, "NO_EM_RESTART=", "VNT_LAUNCHED_CHILD=1", fds}},
      {"an id that is not a number means no wait",
       "",
       "not-a-number " + ShellQuote(work) + " " + ShellQuote(kRecorder) + " x",
       {"argc=2", "arg[1]=x", "cwd=" + work, "NO_EM_RESTART=", "VNT_LAUNCHED_CHILD=1", fds}},
  };
  for (const auto& c : cases) {
    unlink(Record().c_str());
    unlink(mWorld.File("update/update.status").c_str());
    mWorld.Write("install/a", "old a");
    RunResult result = RunUpdater(c.args, c.env);
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(result.out + result.err, "") << c.name;
    EXPECT_EQ(WaitForRecord(), c.expected) << c.name;
    EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), "succeeded\n") << c.name;
  }
}

TEST_F(updater_relaunch, RelaunchAfterAFailedUpdate) {
  MakeUpdate(/*failing=*/true);
  const std::string work = mWorld.File("work");
  // Our own id: not a child of the updater, so there is nothing to wait for.
  RunResult result = RunUpdater(std::to_string(getpid()) + " " + ShellQuote(work) + " " +
                                    ShellQuote(kRecorder) + " again");
  EXPECT_EQ(result.exit_status, 0) << "whatever the outcome";
  EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), "failed: 6\n");
  EXPECT_EQ(ReadFile(mWorld.File("install/a")), "old a");
  Lines_ record = WaitForRecord();
  ASSERT_GE(record.size(), 2u);
  EXPECT_EQ(record[1], "arg[1]=again");
}

TEST_F(updater_relaunch, CasesWithoutALaunch) {
  MakeUpdate();
  const std::string work = mWorld.File("work");
  struct {
    const char* name;
    std::string env;
    std::string args;
  } cases[] = {
      {"only the update directory", "", ""},
      {"no program after the working directory", "", "0 " + ShellQuote(work)},
      // "record_launch" is on the command path but not in the working directory.
      {"the program is not searched on the command path",
       "PATH=" + ShellQuote(std::string(UPDATER_TEST_TOOLS_DIR)) + ":/usr/bin:/bin",
       "0 " + ShellQuote(work) + " record_launch"},
  };
  for (const auto& c : cases) {
    mWorld.Write("install/a", "old a");
    RunResult result = RunUpdater(c.args, c.env);
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), "succeeded\n") << c.name;
    EXPECT_EQ(WaitForRecord(/*expectLaunch=*/false), Lines_{}) << c.name;
  }
}

}  // namespace
