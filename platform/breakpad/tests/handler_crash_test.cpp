// The handler in crashing processes (handler_probe): many threads, a crash
// inside the crash handling, a filter that declines.
#include <gtest/gtest.h>

#include <regex>

#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

namespace {

// A crash passed on reaches the handler installed before ours: the default
// action, or in the sanitized build the sanitizer's, which ends the process
// with its report (SIGABRT).
#ifdef CRASH_TESTS_SANITIZED
constexpr int kPassedOnSignal = SIGABRT;
const std::vector<std::string> kEnv = {"ASAN_OPTIONS=abort_on_error=1"};
#else
constexpr int kPassedOnSignal = SIGSEGV;
const std::vector<std::string> kEnv = {};
#endif

testsupport::RunResult Probe(const std::vector<std::string>& args, bool asNobody = false) {
  testsupport::RunOptions options;
  options.env = kEnv;
  options.timeout_seconds = 20;
  std::vector<std::string> argv = {HANDLER_PROBE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return asNobody ? testsupport::RunProgramAsNobody(argv, options) : testsupport::RunProgram(argv, options);
}

int CountDumps(const std::string& folder) {
  int n = 0;
  for (const std::string& f : testsupport::ListDir(folder)) n += f.size() > 4 && f.substr(f.size() - 4) == ".dmp";
  return n;
}

class EveryThread : public ::testing::TestWithParam<const char*> {};

// Also in a process that is not dumpable, where no helper could attach
// unless the handler allows it for the time of the dump. As nobody: root
// may attach to anything.
TEST_P(EveryThread, IsInTheDump) {
  testsupport::ScratchDir dumps;
  ASSERT_TRUE(testsupport::GiveToNobody(dumps.path()));
  const testsupport::RunResult r = Probe({GetParam(), dumps.path(), "16"}, true);
  ASSERT_TRUE(r.Exited(11)) << r;
  ASSERT_EQ(CountDumps(dumps.path()), 1);
  const std::string dump = dumps / testsupport::ListDir(dumps.path())[0];
  const testsupport::RunResult info = testsupport::RunProgram({MINIDUMP_INFO_PATH, dump});
  // The main thread and the sixteen waiting ones; the handler's own thread
  // is left out.
  EXPECT_NE(info.out.find("Threads: 17\n"), std::string::npos) << info.out;
  EXPECT_EQ(std::regex_search(info.out, std::regex("no registers")), false) << info.out;
}

INSTANTIATE_TEST_SUITE_P(HandlerCrash, EveryThread, ::testing::Values("threads", "not-dumpable"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "threads" ? "Dumpable" : "NotDumpable";
                         });

TEST(HandlerCrash, CrashInsideTheCrashHandlingEndsTheProcessWithOneDump) {
  testsupport::ScratchDir dumps;
  const testsupport::RunResult r = Probe({"callback-crash", dumps.path()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, kPassedOnSignal) << r;
  EXPECT_EQ(CountDumps(dumps.path()), 1);
}

TEST(HandlerCrash, DeclinedByTheFilterNoDumpAndTheDefaultAction) {
  testsupport::ScratchDir dumps;
  const testsupport::RunResult r = Probe({"filter-declines", dumps.path()});
  EXPECT_EQ(r.signal, kPassedOnSignal) << r;
  EXPECT_EQ(CountDumps(dumps.path()), 0);
}

TEST(HandlerCrash, DumpNeverFollowsAPlantedLink) {
  testsupport::ScratchDir dumps;
  ASSERT_TRUE(testsupport::WriteFile(dumps / "victim", "precious\n", 0644));
  const testsupport::RunResult r = Probe({"planted-link", dumps.path()});
  // No dump, so the callback's answer is false and the crash goes on.
  EXPECT_EQ(r.signal, kPassedOnSignal) << r;
  EXPECT_EQ(testsupport::ReadFile(dumps / "victim"), "precious\n");
}

}  // namespace
