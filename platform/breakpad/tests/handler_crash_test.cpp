// The handler in crashing processes (handler_probe): many threads, a crash
// inside the crash handling, a filter that declines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "minidump/format.h"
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

// The threads of a dump's thread list: how many, and how many of them have
// a whole register context in the file. Read with the format's own records,
// so that the platform's tests need no reader from above it.
struct DumpThreads {
  bool readable = false;
  size_t count = 0;
  size_t withRegisters = 0;
};

template <typename T>
bool ReadAt(const std::string& bytes, uint64_t offset, T* out) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  memcpy(out, bytes.data() + offset, sizeof(T));
  return true;
}

DumpThreads ReadDumpThreads(const std::string& bytes) {
  DumpThreads result;
  minidump::Header header;
  if (!ReadAt(bytes, 0, &header) || header.signature != minidump::kSignature) return result;
  for (uint32_t i = 0; i < header.numberOfStreams; ++i) {
    minidump::Directory entry;
    if (!ReadAt(bytes, header.streamDirectoryRva + uint64_t(i) * sizeof(entry), &entry)) return result;
    if (entry.streamType != minidump::kThreadListStream) continue;
    uint32_t count = 0;
    if (!ReadAt(bytes, entry.location.rva, &count)) return result;
    for (uint32_t t = 0; t < count; ++t) {
      minidump::Thread thread;
      if (!ReadAt(bytes, entry.location.rva + 4 + uint64_t(t) * sizeof(thread), &thread)) return result;
      minidump::ContextAmd64 context;
      result.withRegisters += thread.threadContext.dataSize >= sizeof(context) &&
                              ReadAt(bytes, thread.threadContext.rva, &context);
    }
    result.count = count;
    result.readable = true;
  }
  return result;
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
  const DumpThreads threads = ReadDumpThreads(testsupport::ReadFile(dump));
  ASSERT_TRUE(threads.readable);
  // The main thread and the sixteen waiting ones; the handler's own thread
  // is left out. Each has its registers.
  EXPECT_EQ(threads.count, 17u);
  EXPECT_EQ(threads.withRegisters, 17u);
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
