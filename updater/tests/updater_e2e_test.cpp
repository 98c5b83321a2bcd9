// End-to-end: the built updater program run on installation trees and
// archives made at test time with the archive writer.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "testsupport/unprivileged.h"

namespace {

using Log = std::vector<std::string>;

// The build has to define the macro as a string literal naming the directory of the built program.
const std::string kBinDir = UPDATER_TEST_BIN_DIR;

// A world of its own for each test: install/ (the working directory),
// update/ (the update directory), staging/ (the archive's sources) and
// bin/ (a copy of the program, reachable by the unprivileged user).
class updater_e2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and gtest then leaves out the test body, so a missing program
    // counts as skipped and not as failed.
    if (!Exists(kBinDir + "/updater")) GTEST_SKIP() << "updater not built in " << kBinDir;
    // Opens the scratch folder to other users, since the run as nobody must pass through it to
    // reach the program.
    chmod(mWorld.path().c_str(), 0755);
    for (const char* sub : {"install", "update", "staging", "bin", "work"}) {
      mkdir(mWorld.File(sub).c_str(), 0755);
    }
    std::filesystem::copy_file(kBinDir + "/updater", Bin("updater"));
  }

  std::string Bin(const std::string& name) const { return mWorld.File("bin/" + name); }
  std::string Install(const std::string& name) const { return mWorld.File("install/" + name); }
  std::string Update(const std::string& name) const { return mWorld.File("update/" + name); }

  void InstallFile(const std::string& name, const Bytes& content, mode_t mode = 0644) {
    mWorld.Write("install/" + name, content, mode);
  }
  void StageItem(const std::string& name, const Bytes& content, uint32_t mode = 0644) {
    mStaged.push_back({name, content, mode});
  }

  // Packs the staged items and `manifest` into update/update.upk.
  void MakeArchive(const std::string& manifest) {
    // The manifest is appended to the staged items, so this is called once per test, after the
    // last StageItem.
    StageItem("update.manifest", manifest);
    ASSERT_TRUE(WriteArchive(Update("update.upk"), mStaged, mWorld.File("staging")));
  }

  // Runs the updater from install/ with `args` (already quoted).
  RunResult RunUpdater(const std::string& args, bool unprivileged = false) {
    testsupport::RunOptions options;
    options.cwd = mWorld.File("install");
    if (unprivileged) {
      // Ownership is handed over just before the run, when the test has made its files and set
      // their modes. Root is not held back by permission bits, so cases that rely on 0444 or 0555
      // mean something only under this user.
      EXPECT_TRUE(testsupport::GiveToNobody(mWorld.path()));
      options.as_nobody = true;
    }
    // With exec the updater takes the shell's place, and the exit status is its own.
    return RunShell("exec " + ShellQuote(Bin("updater")) + (args.empty() ? "" : " " + args), options);
  }

  Log UpdateLog() const { return Lines(ReadFile(Update("update.log"))); }
  std::string Status() const { return ReadFile(Update("update.status")); }

  ScratchDir mWorld;
  std::vector<TestItem> mStaged;
};

TEST_F(updater_e2e, NoArgumentPrintsTheUsageLine) {
  RunResult result = RunUpdater("");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Usage: updater <dir-path> [parent-pid [working-dir callback args...]]\n");
  EXPECT_EQ(result.err.size(), 70u);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(ListDir(mWorld.File("install")).empty()) << "no file created";
}

TEST_F(updater_e2e, OnlyTheUpdateDirectory) {
  InstallFile("b", "old b");
  StageItem("a", "new a");
  MakeArchive("add \"a\"\nremove \"b\"\n");
  // The archive and manifest match the in-process log example; here the same lines must come out
  // through update.log on disk.
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Status(), "succeeded\n");
  const Log expected = {
      "PREPARE ADD a",     "PREPARE REMOVE b",
      "EXECUTE ADD a",     "EXECUTE REMOVE b",
      "FINISH ADD a",      "remove failed: -1,2 (a.vnt-backup)",
      "FINISH REMOVE b",   "succeeded",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(UpdateLog(), expected);
  EXPECT_EQ(ListDir(mWorld.File("install")), std::vector<std::string>{"a"});
  EXPECT_EQ(ReadFile(Update("update.manifest")), "add \"a\"\nremove \"b\"\n");
}

TEST_F(updater_e2e, UpdateRunsWithoutALog) {
  // A directory blocks the open for root as well, so the case does not depend on who runs the
  // tests.
  mkdir(Update("update.log").c_str(), 0755);  // cannot be opened as a file
  StageItem("a", "new a");
  MakeArchive("add \"a\"\n");
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Status(), "succeeded\n");
  EXPECT_EQ(ReadFile(Install("a")), "new a");
}

TEST_F(updater_e2e, MissingArchive) {
  InstallFile("keep", "kept");
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")));
  // A failed update still exits with 0. The outcome is told by the status file and the log; exit
  // status 1 is seen here for a call without arguments.
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Status(), "failed: 6\n");
  EXPECT_EQ(UpdateLog(), (Log{"failed: 6", "calling QuitProgressUI"}));
  EXPECT_FALSE(Exists(Update("update.manifest")));
  EXPECT_EQ(ReadFile(Install("keep")), "kept");
}

TEST_F(updater_e2e, ItemsKeepTheirPermissionBits) {
  StageItem("bin/tool", "#!/bin/sh\n", 0755);
  StageItem("doc", "text", 0600);
  MakeArchive("add \"bin/tool\"\nadd \"doc\"\n");
  RunUpdater(ShellQuote(mWorld.File("update")));
  EXPECT_EQ(Status(), "succeeded\n");
  // This is install/bin/tool, apart from the bin/ folder that holds the program copy.
  EXPECT_EQ(ModeOf(Install("bin/tool")), 0755);
  EXPECT_EQ(ModeOf(Install("doc")), 0600);
}

// Permission cases run as the unprivileged user (when the tests run as root).

TEST_F(updater_e2e, RemoveInADirectoryThatIsNotWritable) {
  InstallFile("sub/file", "data");
  StageItem("new", "new");
  MakeArchive("add \"new\"\nremove \"sub/file\"\n");
  // Done after the file is in place, as a directory without write permission takes no new entries
  // from an ordinary user.
  chmod(Install("sub").c_str(), 0555);
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")), true);
  EXPECT_EQ(result.exit_status, 0);
  // Errno 13 is "permission denied". The removal is checked while preparing, so the add before it
  // is prepared but never executed.
  const Log expected = {
      "PREPARE ADD new",  "PREPARE REMOVE sub/file", "access failed: 13",
      "failed: 7",        "calling QuitProgressUI",
  };
  EXPECT_EQ(UpdateLog(), expected);
  EXPECT_EQ(Status(), "failed: 7\n");
  EXPECT_FALSE(Exists(Install("new"))) << "nothing executed";
  EXPECT_EQ(ReadFile(Install("sub/file")), "data");
}

TEST_F(updater_e2e, ReadOnlyFileReplacedByAdd) {
  InstallFile("ro", "old", 0444);
  StageItem("ro", "new", 0755);
  MakeArchive("add \"ro\"\n");
  // Deleting or replacing a file needs write permission on its directory, not on the file, so 0444
  // does not stand in the way here.
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")), true);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Status(), "succeeded\n");
  EXPECT_EQ(ReadFile(Install("ro")), "new");
  EXPECT_EQ(ModeOf(Install("ro")), 0755);
  EXPECT_EQ(ListDir(mWorld.File("install")), std::vector<std::string>{"ro"});
}

TEST_F(updater_e2e, ReadOnlyFileRestoredAfterAFailure) {
  InstallFile("ro", "old", 0444);
  StageItem("ro", "new", 0644);
  // The first add completes before the missing item fails the run, so "ro" has to be put back from
  // its backup.
  MakeArchive("add \"ro\"\nadd \"no-such-item\"\n");
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")), true);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Status(), "failed: 6\n");
  EXPECT_EQ(ReadFile(Install("ro")), "old");
  EXPECT_EQ(ListDir(mWorld.File("install")), std::vector<std::string>{"ro"})
      << "the read-only backup was removed too";
}

TEST_F(updater_e2e, RemoveOfAnUnreadableFileFailsAtItsBackup) {
  InstallFile("secret", "data", 0000);
  MakeArchive("remove \"secret\"\n");
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")), true);
  EXPECT_EQ(result.exit_status, 0);
  // The directory would allow the removal, but the backup has to read the file and comes first, so
  // the file stays. FINISH then looks for the backup that was never made and logs errno 2.
  const Log expected = {
      "PREPARE REMOVE secret",
      "EXECUTE REMOVE secret",
      "copy_file: failed to open or stat: -1,secret,13",
      "backup_create failed: 6",
      "### execution failed",
      "FINISH REMOVE secret",
      "copy_file: failed to open or stat: -1,secret.vnt-backup,2",
      "failed: 6",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(UpdateLog(), expected);
  // Only the mode is checked; reading it needs no access to the content, which 0000 would deny to
  // an ordinary user.
  EXPECT_EQ(ModeOf(Install("secret")), 0) << "left as it was";
}

TEST_F(updater_e2e, ReadOnlyFileThatCannotBeRemoved) {
  // The file is read-only in a directory that is not writable: the backup
  // cannot be made beside it.
  InstallFile("locked/ro", "old", 0444);
  StageItem("locked/ro", "new");
  MakeArchive("add \"locked/ro\"\n");
  // Unlike the removal in such a directory, which is refused while preparing, the add gets as far
  // as making its backup. Both end in status 7.
  chmod(Install("locked").c_str(), 0555);
  RunResult result = RunUpdater(ShellQuote(mWorld.File("update")), true);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Status(), "failed: 7\n");
  EXPECT_EQ(ReadFile(Install("locked/ro")), "old");
  Log log = UpdateLog();
  // Stops the test before log[2] is read from a shorter log. The first two lines are the PREPARE
  // and EXECUTE lines of the add, so the copy error is the third.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2], "copy_file: failed to open: locked/ro.vnt-backup,13");
}

}  // namespace
