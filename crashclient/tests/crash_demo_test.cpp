// Real crashes: crash-demo in a child process, for every way it crashes.
// Each run must leave one dump that lldb and minidump-info read, the
// ".extra" with exactly the expected lines, a report client that got
// exactly the dump path, and the exit status the handler promises.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>

#include "report_client_stand_in.h"
#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

namespace {

using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;

// Runs crash-demo in scratch folders and judges it by what it leaves: exit status, dump folder and
// the report client's record. Crash() builds the command line and environment, OnlyDump() gives
// the name from which the file paths are made, and Record() waits for the report client. A crash
// the client deals with ends in an exit status equal to the signal number; one passed on ends by a
// signal, or with the earlier handler's status 70. The pattern matches a random (version 4) UUID,
// and its group leaves out ".dmp".
const std::regex kDumpName("([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\\.dmp");

// A crash passed on reaches the handler installed before ours: the default
// action, or in the sanitized build the sanitizer's, which ends the process
// with its report (SIGABRT).
#ifdef CRASH_TESTS_SANITIZED
constexpr int kPassedOnSignal = SIGABRT;
#else
constexpr int kPassedOnSignal = SIGSEGV;
#endif

testsupport::RunOptions WithEnv(const std::vector<std::string>& env) {
  testsupport::RunOptions options;
  options.env = env;
#ifdef CRASH_TESTS_SANITIZED
  options.env.push_back("ASAN_OPTIONS=abort_on_error=1");  // its report ends in SIGABRT
#endif
  return options;
}

class CrashDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be there before the crash: MinidumpCallback starts the client only if the file is
    // executable.
    crashtest::WriteRecordingReportClient(xre_.path());
    mkdir((home_ / "config").c_str(), 0700);
  }

  RunResult Crash(const std::vector<std::string>& options, const std::string& way,
                  std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {CRASH_DEMO_PATH, "--dump-dir", dumps_.path(), "--xre", xre_.path()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(way);
    env.push_back("TMPDIR=" + home_.path());
    // Points the child at the test's own settings, so the defaults of the user running the tests
    // do not decide whether a crash is passed on.
    env.push_back("XDG_CONFIG_HOME=" + (home_ / "config"));
    return RunProgram(argv, WithEnv(env));
  }

  // Call this before Crash(), since the client reads the default once, at set-up. It makes
  // MinidumpCallback answer false even when the dump was written.
  void WantSystemReporter() {
    mkdir((home_ / "config/orvex").c_str(), 0700);
    testsupport::WriteFile(home_ / "config/orvex/user-defaults.conf", "[Defaults]\nOSFaultpost=true\n");
  }

  // The one dump in the dump folder (its name without ".dmp"); the test
  // fails when there is not exactly one.
  std::string OnlyDump() {
    std::string name;
    int dumps = 0;
    for (const std::string& f : testsupport::ListDir(dumps_.path())) {
      std::smatch m;
      if (std::regex_match(f, m, kDumpName)) {
        name = m[1];
        ++dumps;
      }
    }
    // Does not stop the test. With no dump the name returned is empty, so a caller that builds
    // paths from it should check first.
    EXPECT_EQ(dumps, 1) << ::testing::PrintToString(testsupport::ListDir(dumps_.path()));
    return name;
  }

  // The crashed process does not wait for the report client it starts, so the record may appear
  // only after the child has ended.
  std::string Record() { return crashtest::WaitForRecord(xre_ / "faultpost.args"); }

  // Separate folders, so that a listing of dumps_ shows just what the crash put there.
  ScratchDir home_;
  ScratchDir dumps_;
  ScratchDir xre_;
};

// One way to crash and what must be seen of it. signo serves twice, as the signal in the dump and
// as the exit status.
struct Way {
  const char* way;
  int signo;
  const char* signame;
  std::vector<const char*> frames;  // functions lldb must show
};

// GoogleTest finds this by its name and prints the way instead of the raw bytes of the struct.
void PrintTo(const Way& w, std::ostream* os) { *os << w.way; }

class EveryWay : public CrashDemoTest, public ::testing::WithParamInterface<Way> {};

TEST_P(EveryWay, LeavesADumpAndEndsWithTheSignalNumber) {
  const Way& w = GetParam();
  const RunResult r = Crash({}, w.way);
  EXPECT_TRUE(r.Exited(w.signo)) << r;

  const std::string name = OnlyDump();
  ASSERT_FALSE(name.empty());
  const std::string dump = dumps_ / (name + ".dmp");
  struct stat st;
  ASSERT_EQ(stat(dump.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(testsupport::ListDir(dumps_.path()).size(), 2u);

  // The annotation text in the table's order, then the crash time; the
  // user's alone, like the dump.
  EXPECT_EQ(testsupport::ModeOf(dumps_ / (name + ".extra")), 0600);
  const std::vector<std::string> lines = testsupport::Lines(testsupport::ReadFile(dumps_ / (name + ".extra")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("CrashTime=[0-9]+"))) << lines[2];
  std::set<std::string> annotations(lines.begin(), lines.end() - 1);
  EXPECT_EQ(annotations.count(std::string("CrashWay=") + w.way), 1u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end() - 1,
                          [](const std::string& l) { return std::regex_match(l, std::regex("StartupTime=[0-9]+")); }),
            1);

  EXPECT_EQ(Record(), "1\n" + dump + "\n");

  const RunResult info = RunProgram({MINIDUMP_INFO_PATH, dump});
  EXPECT_EQ(info.exit_status, 0) << info;
  EXPECT_EQ(info.out.rfind(std::string("Crash: ") + w.signame + " (signal " + std::to_string(w.signo) + ")", 0), 0u)
      << info.out;
  EXPECT_NE(info.out.find("Streams: ThreadList MemoryList ModuleList Exception SystemInfo MiscInfo "
                          "LinuxProcStatus LinuxMaps"),
            std::string::npos)
      << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("[0-9a-f]{40} " CRASH_DEMO_PATH "\n"))) << info.out;

  const RunResult lldb = RunProgram({LLDB_PATH, "--batch", "--no-lldbinit", "-o", "bt", "-c", dump, CRASH_DEMO_PATH});
  EXPECT_NE(lldb.out.find(std::string("stop reason = signal ") + w.signame), std::string::npos) << lldb.out;
  for (const char* frame : w.frames) {
    // lldb writes C functions of a C++ unit as "::Name()".
    EXPECT_TRUE(std::regex_search(lldb.out, std::regex(std::string("frame #[0-9]+: 0x[0-9a-f]+ crash-demo`(::)?") +
                                                       frame + "\\b")))
        << frame << " missing from\n" << lldb.out;
  }
}

// The ways that crash on a thread of their own name that thread's function as the outer frame
// instead of main. "two-threads" must still leave a single dump, which OnlyDump checks.
INSTANTIATE_TEST_SUITE_P(
    CrashDemo, EveryWay,
    ::testing::Values(Way{"segv", 11, "SIGSEGV", {"CrashBySegv", "main"}},
                      Way{"abort", 6, "SIGABRT", {"CrashByAbort", "main"}},
                      Way{"fpe", 8, "SIGFPE", {"CrashByFpe", "main"}},
                      Way{"ill", 4, "SIGILL", {"CrashByIll", "main"}},
                      Way{"bus", 7, "SIGBUS", {"CrashByBus", "main"}},
                      Way{"trap", 5, "SIGTRAP", {"CrashByTrap", "main"}},
                      Way{"stack-overflow", 11, "SIGSEGV", {"CrashByStackOverflow"}},
                      Way{"thread", 11, "SIGSEGV", {"CrashBySegv", "CrashingThreadMain"}},
                      Way{"two-threads", 11, "SIGSEGV", {"CrashBySegv", "CrashTogetherMain"}}),
    [](const ::testing::TestParamInfo<Way>& i) {
      std::string name = i.param.way;
      // GoogleTest allows no hyphen in a test name, so "stack-overflow" becomes "stack_overflow".
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST_F(CrashDemoTest, CrashingThreadIsNamedAndTheOthersAreInTheDump) {
  ASSERT_EQ(Crash({}, "thread").exit_status, 11);
  const RunResult info = RunProgram({MINIDUMP_INFO_PATH, dumps_ / (OnlyDump() + ".dmp")});
  std::smatch m;
  // The captured id is that of the crashing thread; the thread list must mark the same id as
  // crashed.
  ASSERT_TRUE(std::regex_search(info.out, m, std::regex("thread ([0-9]+)\nThreads: 2\n"))) << info.out;
  EXPECT_NE(info.out.find("  thread " + m[1].str() + " (crashed): rip"), std::string::npos) << info.out;
}

TEST_F(CrashDemoTest, EarlierHandlerSeesTheCrashWhenTheCallbackDeclines) {
  WantSystemReporter();
  const RunResult r = Crash({"--earlier-handler"}, "segv");
  // 70 instead of 11 shows that the earlier handler ended the process.
  EXPECT_EQ(r.exit_status, 70) << r;
  EXPECT_EQ(r.err, "crash-demo: earlier handler saw signal 11\n");
  const std::string name = OnlyDump();
  // Declining comes last in the callback: the annotations are written and the report client
  // started before it answers false.
  EXPECT_EQ(Record(), "1\n" + dumps_ / (name + ".dmp") + "\n");
  EXPECT_EQ(testsupport::ListDir(dumps_.path()).size(), 2u);
}

TEST_F(CrashDemoTest, EarlierHandlerOfAbortSeesItToo) {
  WantSystemReporter();
  const RunResult r = Crash({"--earlier-handler"}, "abort");
  EXPECT_EQ(r.exit_status, 70) << r;
  EXPECT_EQ(r.err, "crash-demo: earlier handler saw signal 06\n");
}

TEST_F(CrashDemoTest, DecliningWithoutEarlierHandlerGivesTheDefaultAction) {
  WantSystemReporter();
  const RunResult r = Crash({}, "segv");
  // Here the process is ended by the signal itself, so the signal is compared and not an exit
  // status.
  EXPECT_EQ(r.signal, kPassedOnSignal) << r;
  // Called for its check that there is exactly one dump; the name is not needed.
  OnlyDump();
}

struct Unset {
  const char* what;
  std::vector<std::string> options;
  int status;  // -1: ended by the signal passed on
};

void PrintTo(const Unset& u, std::ostream* os) { *os << u.what; }

class AfterUnset : public CrashDemoTest, public ::testing::WithParamInterface<Unset> {};

TEST_P(AfterUnset, CrashIsAsIfTheClientHadNeverBeenThere) {
  const Unset& u = GetParam();
  std::vector<std::string> options = u.options;
  options.push_back("--unset");
  const RunResult r = Crash(options, "segv");
  EXPECT_EQ(r.exit_status, u.status) << r;
  // A process that exits by itself has signal 0, one ended by a signal has exit status -1, so the
  // two checks together settle how it ended.
  EXPECT_EQ(r.signal, u.status < 0 ? kPassedOnSignal : 0) << r;
  EXPECT_TRUE(testsupport::ListDir(dumps_.path()).empty());
  EXPECT_TRUE(crashtest::NoRecordComes(xre_ / "faultpost.args"));
}

INSTANTIATE_TEST_SUITE_P(CrashDemo, AfterUnset,
                         ::testing::Values(Unset{"DefaultAction", {}, -1},
                                           Unset{"EarlierHandler", {"--earlier-handler"}, 70}),
                         [](const ::testing::TestParamInfo<Unset>& i) { return std::string(i.param.what); });

TEST_F(CrashDemoTest, DumpThatCannotBeWrittenIsStillReportedAndPassedOn) {
  const std::string missing = dumps_ / "missing";
  std::vector<std::string> argv = {CRASH_DEMO_PATH, "--dump-dir", missing, "--xre", xre_.path(), "segv"};
  // Does not go through Crash(), which always passes dumps_ as the dump folder.
  const RunResult r = RunProgram(argv, WithEnv({"TMPDIR=" + home_.path(), "XDG_CONFIG_HOME=" + (home_ / "config")}));
  EXPECT_EQ(r.signal, kPassedOnSignal) << r;
  const std::string record = Record();
  // The callback starts the report client even when the dump failed, with the path the dump would
  // have had. The name has 32 hex digits and 4 hyphens, hence 36.
  EXPECT_TRUE(std::regex_match(record, std::regex("1\n" + missing + "/[0-9a-f-]{36}\\.dmp\n"))) << record;
}

// A dump folder too long for any path: no dump, and the cut paths give no
// annotation file either (neither in the folder nor, cut, anywhere else).
TEST_F(CrashDemoTest, DumpFolderTooLongForAPathIsReportedCut) {
  // Each turn adds 201 characters until there are at least 4200, more than the 4096 Linux allows
  // for a path.
  std::string folder = dumps_.path();
  while (folder.size() < 4200) folder += "/" + std::string(200, 'd');
  std::vector<std::string> argv = {CRASH_DEMO_PATH, "--dump-dir", folder, "--xre", xre_.path(), "segv"};
  const RunResult cut = RunProgram(argv, WithEnv({"TMPDIR=" + home_.path(), "XDG_CONFIG_HOME=" + (home_ / "config")}));
  EXPECT_EQ(cut.signal, kPassedOnSignal) << cut;
  // BuildPath has 1024 bytes, one of them for the NUL, so 1023 characters of the folder fill it
  // and neither name nor extension fits.
  EXPECT_EQ(Record(), "1\n" + folder.substr(0, 1023) + "\n");
}

// A dump folder given on the command line gets the checks of the user's
// temporary folder. crash-demo runs as nobody, so that ownership and modes
// mean something when the tests run as root.
struct NamedDumpFolder {
  const char* what;
  int mode;          // of the folder, nobody's unless rootOwned
  bool link;         // named through a symbolic link to it
  bool rootOwned;    // another user's when the tests run as root
  bool used;         // the crash goes on and leaves its dump there
};

void PrintTo(const NamedDumpFolder& c, std::ostream* os) { *os << c.what; }

class DumpFolderChecks : public CrashDemoTest, public ::testing::WithParamInterface<NamedDumpFolder> {};

TEST_P(DumpFolderChecks, RefuseWhatAnotherUserCouldChange) {
  const NamedDumpFolder& c = GetParam();
  if (c.rootOwned) TESTSUPPORT_SKIP_UNLESS_ROOT();
  const std::string folder = dumps_ / "dumps";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(c.mode)), 0);
  if (!c.rootOwned) {
    ASSERT_TRUE(testsupport::GiveToNobody(folder));
  }
  std::string named = folder;
  if (c.link) {
    named = dumps_ / "link";
    ASSERT_EQ(symlink(folder.c_str(), named.c_str()), 0);
  }
  // Nobody's own temporary folder and settings, and no report client.
  ASSERT_TRUE(testsupport::GiveToNobody(home_.path()));
  const std::vector<std::string> argv = {CRASH_DEMO_PATH, "--dump-dir", named, "--xre", xre_.path(), "segv"};
  const RunResult r = testsupport::RunProgramAsNobody(
      argv, WithEnv({"TMPDIR=" + home_.path(), "XDG_CONFIG_HOME=" + (home_ / "config"), "VNT_FAULTPOST_NO_REPORT=1"}));
  if (c.used) {
    EXPECT_TRUE(r.Exited(11)) << r;
    EXPECT_EQ(testsupport::ListDir(folder).size(), 2u);  // the dump and its annotations
    return;
  }
  EXPECT_TRUE(r.Exited(1)) << r;
  EXPECT_EQ(r.err, "crash-demo: " + named +
                       ": refused as dump folder (a link, another user's, or writable by others)\n");
  EXPECT_TRUE(testsupport::ListDir(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(
    CrashDemo, DumpFolderChecks,
    ::testing::Values(NamedDumpFolder{"Private", 0700, false, false, true},
                      NamedDumpFolder{"ReadableByAll", 0755, false, false, true},
                      NamedDumpFolder{"GroupWritable", 0770, false, false, false},
                      NamedDumpFolder{"WorldWritableSticky", 01777, false, false, false},
                      NamedDumpFolder{"LinkToAPrivateOne", 0700, true, false, false},
                      NamedDumpFolder{"AnotherUsers", 0755, false, true, false}),
    [](const ::testing::TestParamInfo<NamedDumpFolder>& i) { return std::string(i.param.what); });

TEST_F(CrashDemoTest, NoReportSwitchStartsNoReportClient) {
  const RunResult r = Crash({}, "segv", {"VNT_FAULTPOST_NO_REPORT=1"});
  // Only the report client is left out; the crash is still dealt with and the dump written.
  EXPECT_EQ(r.exit_status, 11);
  OnlyDump();
  EXPECT_TRUE(crashtest::NoRecordComes(xre_ / "faultpost.args"));
}

TEST_F(CrashDemoTest, CrashHandlingNeverUsesTheHeap) {
#ifdef CRASH_TESTS_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator cannot be replaced by a preloaded one";
#endif
  // The preloaded library takes the allocator's place. Empty error output and the usual status 11
  // show that nothing in the crash handling set it off.
  const RunResult r = Crash({}, "segv", {std::string("LD_PRELOAD=") + MALLOC_TRAP_PATH});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 11);
  OnlyDump();
}

}  // namespace
