// minidump-info on files it cannot read, and on a dump far larger than the
// memory it may use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

namespace {

using testsupport::RunResult;
using testsupport::ScratchDir;

const std::string kThreadCrash = std::string(MINIDUMP_INFO_DATA) + "/thread-crash.dmp";

TEST(minidump_info_cli, UnreadableFileIsNamedWithTheReason) {
  ScratchDir dir;
  const std::string dump = dir / "secret.dmp";
  ASSERT_TRUE(testsupport::WriteFile(dump, testsupport::ReadBytes(kThreadCrash)));
  ASSERT_EQ(chmod(dump.c_str(), 0), 0);
  const RunResult r = testsupport::RunProgramAsNobody({MINIDUMP_INFO_PATH, dump});
  EXPECT_EQ(r.exit_status, 1) << r;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "minidump-info: " + dump + ": Permission denied\n");
}

// A dump of 3 GiB (its tail a hole) under a 1 GiB address-space limit: the
// reader takes only the parts it needs. The sanitizers reserve more than
// that limit for themselves, so the sanitized build skips this.
TEST(minidump_info_cli, HugeDumpIsReadByParts) {
#ifdef MINIDUMP_TESTS_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
  ScratchDir dir;
  const std::string dump = dir / "huge.dmp";
  ASSERT_TRUE(testsupport::WriteFile(dump, testsupport::ReadBytes(kThreadCrash)));
  ASSERT_EQ(truncate(dump.c_str(), off_t{3} << 30), 0);
  const RunResult expected = testsupport::RunProgram({MINIDUMP_INFO_PATH, kThreadCrash});
  const RunResult r = testsupport::RunShell("ulimit -v 1048576 && exec " +
                                            testsupport::ShellQuote(MINIDUMP_INFO_PATH) + " " +
                                            testsupport::ShellQuote(dump));
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.out, expected.out);
}

}  // namespace
