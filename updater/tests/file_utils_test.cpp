// The file helpers behind backup and rollback.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_utils.h"
#include "run_record.h"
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

// A run record in memory for the helpers used on their own.
class updater_backup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gRun.Begin(nullptr), kStatusOk); }
  void TearDown() override { gRun.End(kStatusOk); }
};

// A backup exists only whole: its source must be a regular file, and a
// failed one leaves neither a backup nor a temporary file.
TEST_F(updater_backup, BackupOnlyOfAWholeRegularFile) {
  struct {
    const char* name;
    void (*make)(const ScratchDir& dir);
    int status;
    const char* log;
  } cases[] = {
      {"missing file", [](const ScratchDir&) {}, kStatusRead,
       "copy_file: failed to open or stat: -1,f,2\n"},
      {"directory", [](const ScratchDir& dir) { mkdir(dir.File("f").c_str(), 0755); },
       kStatusRead, "copy_file: not a regular file: f\n"},
      {"FIFO", [](const ScratchDir& dir) { mkfifo(dir.File("f").c_str(), 0644); }, kStatusRead,
       "copy_file: not a regular file: f\n"},
      {"link out of the installation",
       [](const ScratchDir& dir) { (void)!symlink("/etc/passwd", dir.File("f").c_str()); },
       kStatusSyntax,
       "copy_file: failed to open or stat: -1,f,18\npath leaves the installation: f\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ScopedCwd cwd(dir.path());
    c.make(dir);
    const std::vector<std::string> before = ListDir(dir.path());
    CapturedLog log;
    EXPECT_EQ(backup_create("f"), c.status) << c.name;
    EXPECT_EQ(log.Text(), c.log) << c.name;
    EXPECT_EQ(ListDir(dir.path()), before) << c.name << ": nothing made";
  }
}

// A link that stays inside the installation is backed up as a link of the
// same target (to a directory, to a file, or to nothing yet), never as a
// copy of what it points to.
TEST_F(updater_backup, ALinkInsideIsBackedUpAsALink) {
  for (const char* target : {"d", "file", "missing"}) {
    ScratchDir dir;
    ScopedCwd cwd(dir.path());
    mkdir(dir.File("d").c_str(), 0755);
    dir.Write("file", "content");
    ASSERT_EQ(0, symlink(target, dir.File("f").c_str()));
    ASSERT_EQ(gRun.Begin(nullptr), kStatusOk);  // a record of its own for each
    CapturedLog log;
    EXPECT_EQ(backup_create("f"), kStatusOk) << target;
    EXPECT_EQ(log.Text(), "") << target;
    char read[64] = {};
    EXPECT_EQ(readlink(dir.File("f.vnt-backup").c_str(), read, sizeof read - 1),
              static_cast<ssize_t>(strlen(target)));
    EXPECT_STREQ(read, target);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"d", "f", "f.vnt-backup", "file"})) << target;
  }
}

TEST_F(updater_backup, BackupKeepsTheExactBits) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  const mode_t oldMask = umask(022);
  dir.Write("src", "content", 0777);
  EXPECT_EQ(backup_create("src"), kStatusOk);
  umask(oldMask);
  EXPECT_EQ(ReadFile(dir.File("src.vnt-backup")), "content");
  EXPECT_EQ(ModeOf(dir.File("src.vnt-backup")), 0777) << "not cut by the mask";
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"src", "src.vnt-backup"}));
}

// Two actions on one path: the backup made first holds the original, and
// is the one put back.
TEST_F(updater_backup, FirstBackupOfAPathIsKept) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  CapturedLog log;
  dir.Write("f", "original");
  ASSERT_EQ(backup_create("f"), kStatusOk);
  ASSERT_EQ(ensure_remove("f"), 0);
  dir.Write("f", "intermediate");
  ASSERT_EQ(backup_create("f"), kStatusOk);
  EXPECT_EQ(ReadFile(dir.File("f.vnt-backup")), "original");
  dir.Write("f", "partial");
  char path[] = "f";
  backup_finish(path, kStatusWrite);
  backup_finish(path, kStatusWrite);
  EXPECT_EQ(ReadFile(dir.File("f")), "original");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"f"});
}

// After a failure the backup found under the backup name is copied back
// and removed, whoever made it (a backup left by an earlier failed run is
// a whole copy): a regular file only, never through a link. Without a
// backup the copy fails with its log line and the file stays as it is.
TEST_F(updater_backup, RollbackCopiesBackWhatLiesUnderTheBackupName) {
  struct {
    const char* name;
    void (*plant)(const ScratchDir& dir);
    const char* file;  // f afterwards
    bool backupStays;
    const char* log;
  } cases[] = {
      {"backup of an earlier run", [](const ScratchDir& dir) { dir.Write("f.vnt-backup", "earlier", 0640); },
       "earlier", false, ""},
      {"no backup", [](const ScratchDir&) {}, "intact", false,
       "copy_file: failed to open or stat: -1,f.vnt-backup,2\n"},
      {"directory", [](const ScratchDir& dir) { mkdir(dir.File("f.vnt-backup").c_str(), 0755); }, "intact",
       true, "copy_file: not a regular file: f.vnt-backup\n"},
      {"link", [](const ScratchDir& dir) { (void)!symlink("other", dir.File("f.vnt-backup").c_str()); },
       "intact", true, "copy_file: failed to open or stat: -1,f.vnt-backup,40\n"},
      {"FIFO", [](const ScratchDir& dir) { mkfifo(dir.File("f.vnt-backup").c_str(), 0644); }, "intact", true,
       "copy_file: not a regular file: f.vnt-backup\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ScopedCwd cwd(dir.path());
    dir.Write("f", "intact");
    dir.Write("other", "other");
    c.plant(dir);
    CapturedLog log;
    char path[] = "f";
    backup_finish(path, kStatusWrite);
    EXPECT_EQ(ReadFile(dir.File("f")), c.file) << c.name;
    EXPECT_EQ(ReadFile(dir.File("other")), "other") << c.name;
    EXPECT_EQ(Exists(dir.File("f.vnt-backup")), c.backupStays)
        << c.name;
    EXPECT_EQ(log.Text(), c.log) << c.name;
    if (std::string(c.name) == "backup of an earlier run") {
      EXPECT_EQ(ModeOf(dir.File("f")), 0640) << "the backup's bits";
    }
  }
}

// A backup replaced after it was made is what lies under the backup name:
// it is copied back like any other.
TEST_F(updater_backup, ReplacedBackupIsCopiedBack) {
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  dir.Write("f", "original");
  ASSERT_EQ(backup_create("f"), kStatusOk);
  ASSERT_EQ(ensure_remove("f"), 0);
  dir.Write("f", "new");
  dir.Write("f.vnt-backup", "forged");
  CapturedLog log;
  char path[] = "f";
  backup_finish(path, kStatusWrite);
  EXPECT_EQ(ReadFile(dir.File("f")), "forged");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"f"});
  EXPECT_EQ(log.Text(), "");
}

TEST_F(updater_backup, BackupRoundTrip) {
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
