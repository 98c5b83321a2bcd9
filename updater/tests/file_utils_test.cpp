// The file helpers behind backup and rollback.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "file_utils.h"
#include "status.h"
#include "test_support.h"

namespace {

TEST(updater_file_utils, EnsureParentDirCases) {
  struct {
    const char* name;
    const char* path;
    const char* blocker;  // a regular file made first, or null
    int status;
    const char* madeDir;  // a directory that exists afterwards, or null
  } cases[] = {
      {"no slash", "file", nullptr, kStatusOk, nullptr},
      {"one level", "a/file", nullptr, kStatusOk, "a"},
      {"three levels", "b/c/d/file", nullptr, kStatusOk, "b/c/d"},
      {"existing levels", "e/file", "e/other", kStatusOk, "e"},
      // A file where a directory should be counts as existing; the open
      // that follows fails instead.
      {"file in the way at the last level", "f/g/file", "f/g", kStatusOk, nullptr},
      {"file in the way above", "h/i/file", "h", kStatusWrite, nullptr},
      {"absolute path", "/no-such-top-level-dir/x/file", nullptr, kStatusWrite, nullptr},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ScopedCwd cwd(dir.path());
    if (c.blocker) dir.Write(c.blocker, "x");
    std::string path = c.path;
    const std::string before = path;
    EXPECT_EQ(ensure_parent_dir(path.data()), c.status) << c.name;
    EXPECT_EQ(path, before) << c.name << ": the path is restored";
    if (c.madeDir) {
      struct stat st;
      ASSERT_EQ(stat(dir.File(c.madeDir).c_str(), &st), 0) << c.name;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
    }
  }
}

TEST(updater_file_utils, EnsureParentDirOfAVeryDeepPath) {
  // A manifest path of a million levels: the directories are tried one by
  // one, not with one nested call per level (which would run out of stack).
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  dir.Write("f", "x");
  std::string path = "f";
  for (int i = 0; i < 1000000; ++i) path += "/d";
  path += "/file";
  const std::string before = path;
  EXPECT_EQ(ensure_parent_dir(path.data()), kStatusWrite) << "\"f\" is a file, so \"f/d\" cannot be made";
  EXPECT_EQ(path, before) << "the path is restored";
}

TEST(updater_file_utils, CopyFileKeepsBits) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  CapturedLog log;
  mode_t oldMask = umask(022);
  std::string source = "src";
  dir.Write(source, "content", 0777);
  std::string fresh = "sub/fresh";
  EXPECT_EQ(copy_file(source.c_str(), fresh.data()), kStatusOk);
  EXPECT_EQ(ReadFile(fresh), "content");
  EXPECT_EQ(ModeOf(fresh), 0755) << "a new file gets the source's bits, less the mask";
  umask(oldMask);

  std::string existing = "existing";
  dir.Write(existing, "old and longer", 0600);
  EXPECT_EQ(copy_file(source.c_str(), existing.data()), kStatusOk);
  EXPECT_EQ(ReadFile(existing), "content") << "truncated";
  EXPECT_EQ(ModeOf(existing), 0600) << "an existing file keeps its bits";

  std::string missing = "missing";
  std::string absolute = dir.File("absolute");
  EXPECT_EQ(copy_file(source.c_str(), absolute.data()), kStatusWrite)
      << "the empty first component of an absolute path cannot be made";
  std::string target = "target";
  EXPECT_EQ(copy_file(missing.c_str(), target.data()), kStatusRead);
  EXPECT_EQ(log.Text(), "copy_file: failed to open or stat: -1," + missing + ",2\n");
  EXPECT_FALSE(Exists(target));
}

TEST(updater_file_utils, BackupRoundTrip) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  CapturedLog log;
  dir.Write("f", "original", 0444);
  ASSERT_EQ(backup_create("f"), kStatusOk);
  EXPECT_EQ(ReadFile(dir.File("f.vnt-backup")), "original");
  EXPECT_EQ(ModeOf(dir.File("f.vnt-backup")), 0444) << "the backup has the same bits";
  ASSERT_EQ(ensure_remove("f"), 0);
  dir.Write("f", "partial");
  char path[] = "f";
  backup_finish(path, kStatusWrite);
  EXPECT_EQ(ReadFile(dir.File("f")), "original");
  EXPECT_FALSE(Exists(dir.File("f.vnt-backup")));
  EXPECT_EQ(log.Text(), "");

  backup_finish(path, kStatusOk);
  EXPECT_EQ(log.Text(), "remove failed: -1,2 (f.vnt-backup)\n");
  EXPECT_EQ(ReadFile(dir.File("f")), "original");
}

TEST(updater_file_utils, BackupNameIsCutAt1023Bytes) {
  std::string longPath(1020, 'p');
  char name[kPathBufferSize];
  backup_name(longPath.c_str(), name);
  EXPECT_EQ(std::string(name), longPath + ".vn");
}

TEST(updater_file_utils, BackupNameFitsUpTo1012Bytes) {
  EXPECT_TRUE(backup_name_fits(std::string(1012, 'p').c_str()));
  EXPECT_FALSE(backup_name_fits(std::string(1013, 'p').c_str()));
  char name[kPathBufferSize];
  backup_name(std::string(1012, 'p').c_str(), name);
  EXPECT_EQ(std::string(name), std::string(1012, 'p') + ".vnt-backup");
}

}  // namespace
