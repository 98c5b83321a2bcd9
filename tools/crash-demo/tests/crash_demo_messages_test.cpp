// What crash-demo says before it crashes: where the dump and the
// annotation file go (and they are there afterwards), or why no dump can
// be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace {

using testsupport::RunResult;
using testsupport::ScratchDir;

class CrashDemoMessages : public ::testing::Test {
 protected:
  // No report client; under the sanitizers a crash still ends in a signal.
  RunResult Crash(const std::string& dump_dir) {
    testsupport::RunOptions options;
    options.env = {"TMPDIR=" + home_.path(), "XDG_CONFIG_HOME=" + home_.path(), "VNT_FAULTPOST_NO_REPORT=1",
                   "ASAN_OPTIONS=abort_on_error=1"};
    return testsupport::RunProgram({CRASH_DEMO_PATH, "--dump-dir", dump_dir, "segv"}, options);
  }

  ScratchDir home_;
};

TEST_F(CrashDemoMessages, NamesTheDumpAndTheAnnotationFileItLeaves) {
  ScratchDir dumps;
  const RunResult r = Crash(dumps.path());
  EXPECT_EQ(r.exit_status, 11) << r;  // the handler's status after a dump: the signal's number
  std::smatch m;
  const std::regex said("crash-demo: dump: (" + dumps.path() + "/[0-9a-f-]{36}\\.dmp)\n" +
                        "crash-demo: annotations: (" + dumps.path() + "/[0-9a-f-]{36}\\.extra)\n");
  ASSERT_TRUE(std::regex_match(r.out, m, said)) << r.out;
  EXPECT_TRUE(testsupport::Exists(m[1])) << m[1];
  EXPECT_TRUE(testsupport::Exists(m[2])) << m[2];
  EXPECT_EQ(testsupport::ListDir(dumps.path()).size(), 2u);
}

TEST_F(CrashDemoMessages, SaysWhenNoDumpCanBeWritten) {
  ScratchDir dumps;
  testsupport::WriteFile(dumps / "file", "x");
  const struct {
    const char* name;
    std::string folder;
    std::string message;
  } kCases[] = {
      {"missing folder", dumps / "missing",
       "crash-demo: no dump can be written: " + dumps / "missing" + ": No such file or directory\n"},
      {"a file", dumps / "file", "crash-demo: no dump can be written: " + dumps / "file" + ": Not a directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Crash(c.folder);
    EXPECT_NE(r.signal, 0) << r;  // no dump: the signal goes on
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
}

}  // namespace
