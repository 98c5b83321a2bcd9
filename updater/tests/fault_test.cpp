// Whole updates under injected faults (a disk that fills, renames and
// syncs that fail): the installation is always the old one or the new one,
// nothing the run made is left behind, and "update.status" is whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "run_record.h"
#include "update_fixture.h"

namespace {

using Log = std::vector<std::string>;

class updater_faults : public UpdateFixture {
 protected:
  // An installation of one large file "big" and one small "small", and an
  // update that replaces both.
  void SetUpBigUpdate() {
    Install("big", kOldBig);
    Install("small", "old small");
    AddItem("big", kNewBig);
    AddItem("small", "new small");
  }
  static constexpr const char* kManifest = "add \"small\"\nadd \"big\"\n";

  // The old installation, byte for byte, and nothing else in it.
  void ExpectOldTree(const std::string& label) {
    EXPECT_TRUE(ReadFile(InstallPath("big")) == kOldBig) << label;
    EXPECT_EQ(ReadFile(InstallPath("small")), "old small") << label;
    EXPECT_EQ(ListDir(mInstall.path()), (std::vector<std::string>{"big", "small"})) << label;
  }

  const Bytes kOldBig = NoisyBytes(300000, 1);
  const Bytes kNewBig = NoisyBytes(310000, 2);
};

// The disk fills while the backup of "big" is written, while the new "big"
// is written, or while a backup is made of "small": each failure leaves the
// old tree (before, a partial backup was copied over the intact original).
TEST_F(updater_faults, FullInstallationDiskLeavesTheOldTree) {
  const struct {
    const char* label;
    long long budget;
  } cases[] = {
      {"during the backup of small", 4},
      {"during the new small", 9 + 4},
      {"during the backup of big", 9 + 9 + 100000},
      {"during the new big", 9 + 9 + 300000 + 100000},
  };
  for (const auto& c : cases) {
    SetUpBigUpdate();
    FaultyFileSystem disk;
    disk.FailWritesAfter(c.budget, mInstall.path());
    Log log = Run(kManifest);
    EXPECT_EQ(StatusText(), "failed: 7\n") << c.label;
    ExpectOldTree(c.label);
    EXPECT_FALSE(Exists(InstallPath(kJournalName))) << c.label;
    mItems.clear();
  }
}

TEST_F(updater_faults, FailingRenameOrSyncLeavesTheOldTree) {
  const struct {
    const char* label;
    void (*fault)(FaultyFileSystem* files, const std::string& install);
  } cases[] = {
      {"rename of the first backup",
       [](FaultyFileSystem* files, const std::string& install) { files->FailRename(0, install); }},
      {"rename of the second backup",
       [](FaultyFileSystem* files, const std::string& install) { files->FailRename(1, install); }},
      {"sync of a backup",
       [](FaultyFileSystem* files, const std::string& install) { files->FailFsync(1, install); }},
      {"sync of the journal",
       [](FaultyFileSystem* files, const std::string&) { files->FailFsync(2, kJournalName); }},
  };
  for (const auto& c : cases) {
    SetUpBigUpdate();
    FaultyFileSystem files;
    c.fault(&files, mInstall.path());
    Run(kManifest);
    EXPECT_EQ(StatusText(), "failed: 7\n") << c.label;
    ExpectOldTree(c.label);
    mItems.clear();
  }
}

// A backup that cannot be put back stays where it is, and so does the
// journal: the status is the failure's alone, and the next run puts the
// backup back before anything else.
TEST_F(updater_faults, FailedRestoreKeepsTheBackupAndTheNextRunRecovers) {
  Install("a", "old a");
  AddItem("a", "new a");
  {
    FaultyFileSystem files;
    files.FailRename(1, mInstall.path() + "/a");  // 0: the backup made, 1: the restore
    Run("add \"a\"\nadd \"missing-item\"\n");
  }
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_EQ(ReadFile(InstallPath("a.vnt-backup")), "old a") << "kept";
  EXPECT_TRUE(Exists(InstallPath(kJournalName)));

  Log log = Run("remove \"ghost\"\n");
  EXPECT_EQ(log.front(), "RECOVER restored a");
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(ReadFile(InstallPath("a")), "old a");
  EXPECT_EQ(ListDir(mInstall.path()), std::vector<std::string>{"a"});
  EXPECT_FALSE(Exists(InstallPath(kJournalName)));
}

// A full update directory: "update.status" keeps its old text whole, and
// the update is applied all the same (nothing more is done about a status
// that cannot be written).
TEST_F(updater_faults, FullUpdateDirectoryKeepsTheOldStatusWhole) {
  SetUpBigUpdate();
  mUpdate.Write("update.status", "failed: 8\n");
  FaultyFileSystem disk;
  disk.FailWritesAfter(3, "update.status");
  Log log = Run(kManifest);
  EXPECT_EQ(StatusText(), "failed: 8\n");
  EXPECT_EQ(log, (Log{"PREPARE ADD small", "PREPARE ADD big", "EXECUTE ADD small", "EXECUTE ADD big",
                      "FINISH ADD small", "FINISH ADD big", "succeeded", "calling QuitProgressUI"}));
  EXPECT_TRUE(ReadFile(InstallPath("big")) == kNewBig);
  EXPECT_EQ(ReadFile(InstallPath("small")), "new small");
  EXPECT_EQ(ListDir(mUpdate.path()),
            (std::vector<std::string>{"update.manifest", "update.status", "update.upk"}));
}

// Two actions on one path: the rollback puts back the original, not what
// the first action made of it.
TEST_F(updater_faults, TwoActionsOnOnePathRollBackToTheOriginal) {
  Install("f", "original");
  AddItem("f", "intermediate");
  Run("add \"f\"\nadd \"f\"\nadd \"missing-item\"\n");
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_EQ(ReadFile(InstallPath("f")), "original");
  EXPECT_EQ(ListDir(mInstall.path()), std::vector<std::string>{"f"});
}

// Something else under a backup's name (a directory, a link, a stale file)
// never reaches the file when a later run fails.
TEST_F(updater_faults, WhatLiesUnderABackupNameIsNeverPutBack) {
  Install("x", "intact x");
  Install("outside", "outside");
  mkdir(InstallPath("d.vnt-backup").c_str(), 0755);
  Install("d", "intact d");
  ASSERT_EQ(symlink("outside", InstallPath("x.vnt-backup").c_str()), 0);
  Run("add \"missing-item\"\nadd \"x\"\nadd \"d\"\n");
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_EQ(ReadFile(InstallPath("x")), "intact x");
  EXPECT_EQ(ReadFile(InstallPath("d")), "intact d");
  EXPECT_EQ(ReadFile(InstallPath("outside")), "outside");
}

}  // namespace

// Faults in the work done ahead of a group of actions (the backups, their
// journal lines, the journal lines of new files): each fails the update at
// the same action, with the same log, as the fault did when that work was
// done at the action's turn; the old tree stays and nothing is left.
TEST_F(updater_faults, FaultsAheadOfTheGroupFailAtTheirAction) {
  const Log replaceBoth = {"PREPARE ADD small", "PREPARE ADD big", "EXECUTE ADD small", "EXECUTE ADD big"};
  const std::string noBackup = "copy_file: failed to open or stat: -1,";
  const struct {
    const char* label;
    bool existing;  // both files exist (else both are new)
    void (*fault)(FaultyFileSystem* files, const std::string& install);
    Log log;
    std::vector<const char*> withoutBackup;  // the actions that Finish finds no backup of
  } cases[] = {
      // First, while the installation is empty.
      {"journal sync of the new files", false,
       [](FaultyFileSystem* files, const std::string&) { files->FailFsync(1, kJournalName); },
       {},
       {"small", "big"}},
      {"sync of the second backup", true,
       [](FaultyFileSystem* files, const std::string& install) { files->FailFsync(1, install); },
       {"copy_file: failed to write: 5"},
       {"big"}},
      {"rename of the second backup", true,
       [](FaultyFileSystem* files, const std::string& install) { files->FailRename(1, install); },
       {"copy_file: failed to rename: big.vnt-backup,5"},
       {"big"}},
      {"journal sync of the backups", true,
       [](FaultyFileSystem* files, const std::string&) { files->FailFsync(1, kJournalName); },
       {},
       {"small", "big"}},
  };
  for (const auto& c : cases) {
    if (c.existing) {
      SetUpBigUpdate();
    } else {
      AddItem("big", kNewBig);
      AddItem("small", "new small");
    }
    FaultyFileSystem files;
    c.fault(&files, mInstall.path());
    Log log = Run(kManifest);
    // A fault of the second backup shows at the second action.
    Log expected = {"PREPARE ADD small", "PREPARE ADD big", "EXECUTE ADD small"};
    if (!c.log.empty()) expected = replaceBoth;
    if (c.log.empty()) {
      expected.push_back("journal write failed: 5");
    } else {
      expected.insert(expected.end(), c.log.begin(), c.log.end());
    }
    expected.push_back("### execution failed");
    for (const std::string name : {"small", "big"}) {
      expected.push_back("FINISH ADD " + name);
      for (const char* without : c.withoutBackup) {
        if (name == without) expected.push_back(noBackup + name + ".vnt-backup,2");
      }
    }
    expected.push_back("failed: 7");
    expected.push_back("calling QuitProgressUI");
    EXPECT_EQ(log, expected) << c.label;
    if (c.existing) {
      ExpectOldTree(c.label);
    } else {
      EXPECT_TRUE(ListDir(mInstall.path()).empty()) << c.label;
    }
    EXPECT_FALSE(Exists(InstallPath(kJournalName))) << c.label;
    mItems.clear();
  }
}

// An action that fails stops the group: the originals of the actions after
// it, backed up ahead, are left as they were (the same file, not a copy put
// back), and their backups go.
TEST_F(updater_faults, OriginalsOfActionsNeverRunStayAsTheyWere) {
  Install("a", "old a");
  Install("b", "old b", 0440);
  AddItem("a", "new a");
  AddItem("b", "new b");
  struct stat before;
  ASSERT_EQ(stat(InstallPath("b").c_str(), &before), 0);
  Run("add \"a\"\nadd \"missing-item\"\nadd \"b\"\n");
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_EQ(ReadFile(InstallPath("a")), "old a");
  EXPECT_EQ(ReadFile(InstallPath("b")), "old b");
  struct stat after;
  ASSERT_EQ(stat(InstallPath("b").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "b itself, never replaced";
  EXPECT_EQ(after.st_mode & 07777, 0440u);
  EXPECT_EQ(ListDir(mInstall.path()), (std::vector<std::string>{"a", "b"}));
}

// A journal left by a run killed in a group whose lines were written ahead:
// a file noted and never made is no matter, and the directories that the
// run made go after the files in them.
TEST_F(updater_faults, RecoveryOfLinesWrittenAhead) {
  char root[PATH_MAX];
  ASSERT_NE(realpath(mInstall.path().c_str(), root), nullptr);
  Install("d/e/f", "made by the killed run");
  mInstall.Write(kJournalName, std::string("root ") + root +
                                      "\ncreate d/e/f\ncreate never-made\nmkdir d\nmkdir d/e\n");
  Log log = Run("remove \"ghost\"\n");
  EXPECT_EQ(log.front(), "RECOVER removed d/e/f");
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_TRUE(ListDir(mInstall.path()).empty()) << ListDir(mInstall.path()).size();
  EXPECT_FALSE(Exists(InstallPath(kJournalName)));
}

// Several groups: the backups of each are made while the group before
// runs. A whole run replaces every file; one that fails in its second
// group puts back the first, leaves the files of the third (whose backups
// were being made) as they were, and leaves nothing behind.
TEST_F(updater_faults, BackupsOfTheNextGroupMadeWhileAGroupRuns) {
  const int kFiles = 150;
  for (const bool fail : {false, true}) {
    std::string manifest;
    std::vector<ino_t> inodes;
    mItems.clear();
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
      Install(name, "old " + name);
      AddItem(name, "new " + name);
      manifest += "add \"" + name + "\"\n";
      if (fail && i == 100) manifest += "add \"missing-item\"\n";
      struct stat st;
      ASSERT_EQ(stat(InstallPath(name).c_str(), &st), 0);
      inodes.push_back(st.st_ino);
    }
    Run(manifest);
    EXPECT_EQ(StatusText(), fail ? "failed: 6\n" : "succeeded\n");
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
      EXPECT_EQ(ReadFile(InstallPath(name)), (fail ? "old " : "new ") + name);
      struct stat st;
      ASSERT_EQ(stat(InstallPath(name).c_str(), &st), 0);
      if (fail && i > 128) {
        EXPECT_EQ(st.st_ino, inodes[static_cast<size_t>(i)]) << name << " never replaced";
      }
    }
    for (const char* dir : {"d0", "d1", "d2"}) {
      EXPECT_EQ(ListDir(InstallPath(dir)).size(), static_cast<size_t>(kFiles / 3)) << dir << ": nothing left";
    }
    EXPECT_FALSE(Exists(InstallPath(kJournalName)));
  }
}

// The file system seam is called from the thread that makes the next
// group's backups while a group runs: a fault set on it counts the work of
// both (ThreadSanitizer checks that it is shared in order).
TEST_F(updater_faults, FaultsCountTheBackupsMadeWhileAGroupRuns) {
  const int kFiles = 150;
  std::string manifest;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    Install(name, "old " + name);
    AddItem(name, "new " + name);
    manifest += "add \"" + name + "\"\n";
  }
  FaultyFileSystem files;
  files.FailWritesAfter(1 << 30);
  files.FailFsync(1 << 30);
  files.FailRename(1 << 30);
  Run(manifest);
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(ReadFile(InstallPath("f149")), "new f149");
}
