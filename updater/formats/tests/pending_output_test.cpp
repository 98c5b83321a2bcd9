// The pending output: it takes its path's place only when committed.
#include "pending_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "test_files.h"

namespace {

using testsupport::Exists;
using testsupport::ListDir;
using testsupport::ReadFile;

TEST(PendingOutputTest, CommitReplacesThePathOnlyWhenComplete) {
  for (const PendingOutput::Sync sync : {PendingOutput::Sync::kNone, PendingOutput::Sync::kBeforeRename}) {
    ScratchDir dir;
    const std::string path = dir.Write("out.upk", "earlier archive");
    {
      PendingOutput out(path, sync);
      ASSERT_TRUE(out.Open());
      // Lengths are given because the literal holds NUL bytes; the four zeros are a placeholder
      // that WriteAt fills in below.
      ASSERT_TRUE(out.Write("UPK1\0\0\0\0", 8));
      ASSERT_TRUE(out.Write("data", 4));
      EXPECT_EQ(out.Offset(), 12u);
      EXPECT_EQ(ReadFile(path), "earlier archive") << "untouched until the commit";
      EXPECT_TRUE(Exists(path + ".part"));
      ASSERT_TRUE(out.WriteAt(4, "\0\0\0\x0c", 4));
      EXPECT_EQ(out.Offset(), 12u) << "a rewrite appends nothing";
      ASSERT_TRUE(out.Commit());
    }
    // The literal is split because \x0c followed directly by "da" would be read as one longer hex
    // escape. The length 12 keeps the NUL bytes.
    EXPECT_EQ(ReadFile(path), std::string("UPK1\0\0\0\x0c" "data", 12));
    // The inner scope has ended, so the destructor has run too and must have left the committed
    // file alone.
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.upk"}) << "no part file left";
  }
}

TEST(PendingOutputTest, WithoutACommitTheEarlierFileStaysAndThePartGoes) {
  ScratchDir dir;
  const std::string path = dir.Write("out.upk", "earlier archive");
  {
    PendingOutput out(path);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("half", 4));
  }
  EXPECT_EQ(ReadFile(path), "earlier archive");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.upk"});
}

TEST(PendingOutputTest, FailuresAreReportedAndLeaveNothingBehind) {
  ScratchDir dir;
  {
    PendingOutput out(dir / "missing/out.upk");
    // Cleared first, so that a leftover errno cannot pass for the one Open sets when the parent
    // folder does not exist.
    errno = 0;
    EXPECT_FALSE(out.Open());
    EXPECT_EQ(errno, ENOENT);
  }
  // A folder at the path: the rename over it fails, and the part goes.
  ASSERT_EQ(mkdir((dir / "taken").c_str(), 0755), 0);
  {
    PendingOutput out(dir / "taken", PendingOutput::Sync::kBeforeRename);
    // Opening works because the part file is "taken.part", beside the folder; only the rename in
    // Commit meets the folder itself.
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("bytes", 5));
    EXPECT_FALSE(out.Commit());
  }
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_TRUE(ListDir(dir / "taken").empty());
}

}  // namespace
