// Every tool and the updater on the command lines every Linux tool
// understands: --help and -h (the usage on standard output, status 0),
// --version ("<tool> <version>"), an unknown option (named, with the usage,
// on standard error, status 2) and a file that does not exist (named with
// the system's reason). One row per program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "project_version.h"
#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;

// In `missing_args`, this word stands for a path that does not exist.
constexpr char kMissing[] = "MISSING";
// An exit status that means "ended by a signal" (crash-demo's point).
constexpr int kSignalled = -1;

struct Tool {
  const char* name;
  const char* path;
  // The command line with a file that does not exist; empty for the tools
  // that read no file (their input is the arguments or standard input).
  std::vector<std::string> missing_args;
  int missing_status;
  // The updater keeps the command line its callers rely on: any other
  // first argument is an update directory (relative ones too), and one that
  // is missing is reported through "update.status" when it can be, never
  // on the terminal (status 0).
  bool is_updater = false;
};

void PrintTo(const Tool& tool, std::ostream* os) { *os << tool.name; }

const Tool kTools[] = {
    {"make-update", MAKE_UPDATE_PATH, {"full", kMissing, "out.upk"}, 1},
    {"upk", UPK_PATH, {"list", kMissing}, 1},
    {"updiff", UPDIFF_PATH, {kMissing, kMissing, "out.patch"}, 1},
    {"subject-strip", SUBJECT_STRIP_PATH, {}, 0},
    {"textrun-view", TEXTRUN_VIEW_PATH, {"--png", std::string(kMissing) + "/out.png", "text"}, 1},
    {"crash-demo", CRASH_DEMO_PATH, {"--dump-dir", kMissing, "segv"}, kSignalled},
    {"minidump-info", MINIDUMP_INFO_PATH, {kMissing}, 1},
    {"urlconformance", URLCONFORMANCE_PATH, {kMissing}, 2},
    {"urlkey", URLKEY_PATH, {}, 0},
    {"updater", UPDATER_PATH, {kMissing}, 0, true},
};

class Conventions : public ::testing::TestWithParam<Tool> {
 protected:
  RunResult Run(const std::vector<std::string>& args, const std::string& missing = "") const {
    std::vector<std::string> argv = {GetParam().path};
    for (const std::string& arg : args) {
      const size_t at = arg.find(kMissing);
      argv.push_back(at == std::string::npos ? arg : arg.substr(0, at) + missing + arg.substr(at + strlen(kMissing)));
    }
    RunOptions options;
    options.cwd = scratch_.path();
    options.timeout_seconds = 60;
    // crash-demo: no report client, no user folders touched, and under the
    // sanitizers a crash that ends in a signal as it does without them.
    options.env = {"TMPDIR=" + scratch_.path(), "XDG_CONFIG_HOME=" + scratch_.path(),
                   "VNT_FAULTPOST_NO_REPORT=1", "ASAN_OPTIONS=abort_on_error=1"};
    return RunProgram(argv, options);
  }

  ScratchDir scratch_;
};

TEST_P(Conventions, HelpGoesToStandardOutput) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exit_status, 0) << help;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: ", 0) == 0 || help.out.rfind("Usage: ", 0) == 0, true) << help.out;
  EXPECT_NE(help.out.find(GetParam().name), std::string::npos) << help.out;

  const RunResult h = Run({"-h"});
  EXPECT_EQ(h.exit_status, 0) << h;
  EXPECT_EQ(h.err, "");
  EXPECT_EQ(h.out, help.out);
}

TEST_P(Conventions, VersionIsTheProjectVersion) {
  const RunResult r = Run({"--version"});
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.out, std::string(GetParam().name) + " " + PROJECT_VERSION_STRING + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_P(Conventions, UnknownOptionIsNamedWithTheUsage) {
  const RunResult r = Run({"--x"});
  EXPECT_EQ(r.out, "");
  if (GetParam().is_updater) {
    // "--x" names an update directory that is not there: nothing to do,
    // nothing printed, nothing made in the working directory.
    EXPECT_EQ(r.exit_status, 0) << r;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(testsupport::ListDir(scratch_.path()).empty());
    return;
  }
  EXPECT_EQ(r.exit_status, 2) << r;
  const std::string named = std::string(GetParam().name) + ": unknown option --x\n";
  ASSERT_EQ(r.err.rfind(named, 0), 0u) << r.err;
  const std::string usage = r.err.substr(named.size());
  EXPECT_TRUE(usage.rfind("usage: ", 0) == 0 || usage.rfind("Usage: ", 0) == 0) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
}

TEST_P(Conventions, MissingFileIsNamedWithTheReason) {
  const Tool& tool = GetParam();
  if (tool.missing_args.empty()) GTEST_SKIP() << tool.name << " reads no file";
  const std::string missing = scratch_ / "no-such-file";
  const RunResult r = Run(tool.missing_args, missing);
  if (tool.missing_status == kSignalled) {
    EXPECT_NE(r.signal, 0) << r;
  } else {
    EXPECT_EQ(r.exit_status, tool.missing_status) << r;
  }
  if (tool.is_updater) {
    // The outcome goes to "update.status"; nothing is printed.
    EXPECT_EQ(r.out, "");
    return;
  }
  const std::string prefix = std::string(tool.name) + ": ";
  EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(strerror(ENOENT)), std::string::npos) << r.err;
  if (tool.missing_status != kSignalled) {
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, Conventions, ::testing::ValuesIn(kTools),
                         [](const ::testing::TestParamInfo<Tool>& row) {
                           std::string name = row.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
