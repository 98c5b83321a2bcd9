// Whole updates run by the update thread's body: the log, the status file
// and the installation tree afterwards.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "progress/progress_state.h"
#include "run_record.h"
#include "update_fixture.h"
#include "update_thread.h"

namespace {

using Log = std::vector<std::string>;

// Adds nothing to the fixture; it gives these tests their suite name.
class updater_update : public UpdateFixture {};

// Covers one add of a new file and one removal in a single run. "a" did not exist before, so it
// has no backup; giving that backup up logs a failed removal with errno 2 (no such file), yet the
// run still counts as succeeded. "b" was backed up, so its FINISH line stands alone.
TEST_F(updater_update, LogExampleComesOutLineForLine) {
  Install("b", "old b");
  AddItem("a", "new a");
  Log log = Run("add \"a\"\nremove \"b\"\n");
  const Log expected = {
      "PREPARE ADD a",
      "PREPARE REMOVE b",
      "EXECUTE ADD a",
      "EXECUTE REMOVE b",
      "FINISH ADD a",
      "remove failed: -1,2 (a.vnt-backup)",
      "FINISH REMOVE b",
      "succeeded",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(ReadFile(InstallPath("a")), "new a");
  EXPECT_FALSE(Exists(InstallPath("b")));
  EXPECT_EQ(ListDir(mInstall.path()), std::vector<std::string>{"a"}) << "no backup left";
}

TEST_F(updater_update, SuccessWritesExactlyTenBytes) {
  AddItem("a", "x");
  Run("add \"a\"\n");
  // Nine letters and the newline make 10. The explicit length also rules out a trailing zero byte.
  EXPECT_EQ(StatusText(), std::string("succeeded\n", 10));
  // Only the owner's read and write bits are compared, so the result does not depend on how the
  // umask treats group and others.
  EXPECT_EQ(ModeOf(UpdatePath("update.status")) & 0600, 0600);
  EXPECT_FLOAT_EQ(sProgressVal.load(), 100.0f);
}

// One row of the table below. Both `status` and `log` are compared whole, so an extra line in
// either fails the case.
struct EarlyFailureCase {
  const char* name;
  const char* manifest;  // null: no manifest item in the archive
  std::string status;
  Log log;
};

// Failures before anything is prepared or while preparing: the installation
// is untouched and the log holds only the lines given.
const EarlyFailureCase kEarlyFailures[] = {
    {"archive without a manifest", nullptr, "failed: 6\n",
     {"failed: 6", "calling QuitProgressUI"}},
    {"comment-only manifest", "# nothing\n#at all\n", "failed: 8\n",
     {"empty action list", "failed: 8", "calling QuitProgressUI"}},
    {"empty manifest", "", "failed: 8\n",
     {"empty action list", "failed: 8", "calling QuitProgressUI"}},
    {"blank then #", "remove \"keep\"\n #comment\n", "failed: 5\n",
     {"failed: 5", "calling QuitProgressUI"}},
    {"line of blanks", "remove \"keep\"\n  \t\n", "failed: 5\n",
     {"failed: 5", "calling QuitProgressUI"}},
    {"capitalised keyword", "remove \"keep\"\nRemove \"keep\"\n", "failed: 5\n",
     {"failed: 5", "calling QuitProgressUI"}},
    {"absolute path", "remove \"keep\"\nadd \"/keep\"\n", "failed: 5\n",
     {"failed: 5", "calling QuitProgressUI"}},
    {"parent path", "remove \"keep\"\nremove \"../keep\"\n", "failed: 5\n",
     {"failed: 5", "calling QuitProgressUI"}},
    {"missing patch item", "remove \"keep\"\npatch \"nope\" \"keep\"\n", "failed: 6\n",
     {"PREPARE REMOVE keep", "PREPARE PATCH keep", "failed: 6", "calling QuitProgressUI"}},
};

// Each row needs fresh directories, but a TEST_F body gets one fixture. A local subclass is
// therefore made per row, with SetUp and TearDown called by hand because gtest does not manage it.
// The empty TestBody is there only because the base class is abstract. Several rows begin with a
// valid removal of "keep": the file must survive, which shows that one bad later line stops the
// valid ones before it as well.
TEST(updater_update_failures, EarlyFailureCases) {
  for (const EarlyFailureCase& c : kEarlyFailures) {
    struct Runner : UpdateFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    run.Install("keep", "kept");
    run.AddItem("other", "an item that no line names");
    // A null manifest becomes an empty string here, so the flag alone separates "archive without a
    // manifest" (failed: 6) from "empty manifest" (failed: 8).
    Log log = run.Run(c.manifest ? c.manifest : "", c.manifest != nullptr);
    EXPECT_EQ(log, c.log) << c.name;
    EXPECT_EQ(run.StatusText(), c.status) << c.name;
    EXPECT_EQ(ReadFile(run.InstallPath("keep")), "kept") << c.name;
    EXPECT_EQ(ListDir(run.mInstall.path()), std::vector<std::string>{"keep"}) << c.name;
    EXPECT_FLOAT_EQ(sProgressVal.load(), 0.0f) << c.name << ": progress stays 0";
    bool manifestExists = false;
    std::string manifest = ReadFile(run.UpdatePath("update.manifest"), &manifestExists);
    // The file is expected even when the archive has no manifest item; it is then empty. The
    // separate flag tells that empty file from a missing one, which the content alone would not.
    EXPECT_TRUE(manifestExists) << c.name;
    EXPECT_EQ(manifest, c.manifest ? c.manifest : "") << c.name;
    run.TearDown();
  }
}

// Differs from an archive that lacks a manifest: the status is the same 6, but here no manifest
// file appears in the update directory at all.
TEST_F(updater_update, MissingArchive) {
  Install("keep", "kept");
  Log log = RunWithoutArchive();
  EXPECT_EQ(log, (Log{"failed: 6", "calling QuitProgressUI"}));
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_FALSE(Exists(UpdatePath("update.manifest")));
  EXPECT_EQ(ListDir(mInstall.path()), std::vector<std::string>{"keep"});
}

TEST_F(updater_update, DamagedArchive) {
  // The content begins with the archive's magic, so the first four bytes alone do not give the
  // damage away. RunWithoutArchive writes no archive of its own and thus finds this one.
  mUpdate.Write("update.upk", "UPK1 but nothing else");
  Log log = RunWithoutArchive();
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_FALSE(Exists(UpdatePath("update.manifest")));
}

TEST_F(updater_update, CrLfManifestReadsLikeLf) {
  // The add-if line takes effect although the line before it removes "b": the condition is settled
  // before the removal is executed. The CRLF text also has extra blank lines, which must leave no
  // trace in the log.
  const char* kLf = "add \"d/a\"\n\nremove \"b\"\nadd-if \"b\" \"c\"\n";
  const char* kCrLf = "\r\nadd \"d/a\"\r\n\r\n\r\nremove \"b\"\r\nadd-if \"b\" \"c\"\r\n";
  Log logs[2];
  std::vector<std::string> trees[2];
  const char* manifests[2] = {kLf, kCrLf};
  for (int i = 0; i < 2; ++i) {
    // Without this the second round's archive would hold "d/a" and "c" twice, since AddItem only
    // appends.
    mItems.clear();
    Install("b", "old b");
    AddItem("d/a", "new a");
    AddItem("c", "new c");
    logs[i] = Run(manifests[i]);
    trees[i] = ListDir(mInstall.path());
    EXPECT_EQ(StatusText(), "succeeded\n") << i;
    EXPECT_EQ(ReadFile(InstallPath("c")), "new c") << i;
    // Fresh installation tree for the next round.
    unlink(InstallPath("d/a").c_str());
    // The file inside is unlinked first because rmdir takes only empty directories. "b" needs no
    // cleanup; the manifest removed it.
    rmdir(InstallPath("d").c_str());
    unlink(InstallPath("c").c_str());
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(trees[0], trees[1]);
  // The listing covers one level, so "d/a" shows up as "d".
  EXPECT_EQ(trees[0], (std::vector<std::string>{"c", "d"}));
}

// The four lines put each file in a different state when the run stops: "w" is removed, "x"
// replaced, "y" backed up and removed without a replacement, "z" untouched. Execution ends at the
// failure, but FINISH still goes through all four in manifest order. "z" neither ran nor has a
// backup, and its FINISH line comes without a copy error.
TEST_F(updater_update, FailingExecuteRollsBackTheActionsBeforeIt) {
  Install("w", "old w", 0640);
  Install("x", "old x");
  Install("y", "old y");
  Install("z", "old z");
  AddItem("x", "new x");
  AddItem("z", "new z");
  // "y" has no item: its extraction fails after it was backed up and removed.
  Log log = Run("remove \"w\"\nadd \"x\"\nadd \"y\"\nadd \"z\"\n");
  const Log expected = {
      "PREPARE REMOVE w",
      "PREPARE ADD x",
      "PREPARE ADD y",
      "PREPARE ADD z",
      "EXECUTE REMOVE w",
      "EXECUTE ADD x",
      "EXECUTE ADD y",
      "### execution failed",
      "FINISH REMOVE w",
      "FINISH ADD x",
      "FINISH ADD y",
      "FINISH ADD z",
      "failed: 6",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_EQ(ReadFile(InstallPath("w")), "old w");
  // 0640 differs from the 0644 the other files have, so a file recreated with default bits would
  // be noticed.
  EXPECT_EQ(ModeOf(InstallPath("w")), 0640) << "a restored removal gets its bits back";
  EXPECT_EQ(ReadFile(InstallPath("x")), "old x");
  EXPECT_EQ(ReadFile(InstallPath("y")), "old y");
  EXPECT_EQ(ReadFile(InstallPath("z")), "old z") << "never executed";
  EXPECT_EQ(ListDir(mInstall.path()), (std::vector<std::string>{"w", "x", "y", "z"}))
      << "no backup left";
  EXPECT_FLOAT_EQ(sProgressVal.load(), 100.0f) << "Finish still reports 100";
}

TEST_F(updater_update, RollbackRestoresThePermissionBitsToo) {
  Install("tool", "old tool", 0755);
  Install("ro", "old ro", 0444);
  AddItem("tool", "new tool", 0644);
  AddItem("ro", "new ro", 0644);
  // The missing item comes last so that both replacements have already happened when the run
  // fails. The new files carry 0644, which matches neither old mode, so restoring the content
  // alone would not pass.
  Run("add \"tool\"\nadd \"ro\"\nadd \"missing-item\"\n");
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_EQ(ReadFile(InstallPath("tool")), "old tool");
  EXPECT_EQ(ModeOf(InstallPath("tool")), 0755) << "not the new file's 0644";
  EXPECT_EQ(ReadFile(InstallPath("ro")), "old ro");
  EXPECT_EQ(ModeOf(InstallPath("ro")), 0444);
  EXPECT_EQ(ListDir(mInstall.path()), (std::vector<std::string>{"ro", "tool"}));
}

// A manifest item that inflates beyond the limit is refused before it
// fills the disk or the memory, and none of it is kept.
TEST_F(updater_update, ManifestBeyondTheLimitIsRefused) {
  Install("a", "old a");
  // The manifest is kManifestLimit + 10 bytes long: 8 for the add line, 1 for the "#" and 1 for
  // the last newline. Its syntax is valid, as a comment line may hold anything, so only the size
  // can be the reason for refusing it.
  const std::string bomb = "add \"a\"\n#" + std::string(kManifestLimit, 'x') + "\n";
  Log log = Run(bomb);
  // An empty action list also ends in status 8 but logs a line of its own first; the lack of that
  // line tells the two failures apart.
  EXPECT_EQ(log, (Log{"failed: 8", "calling QuitProgressUI"}));
  EXPECT_EQ(StatusText(), "failed: 8\n");
  EXPECT_EQ(ReadFile(UpdatePath("update.manifest")), "");
  EXPECT_EQ(ReadFile(InstallPath("a")), "old a");
}

// A backup left by an earlier failed run is used by a later failed run's
// Finish for the same path, even for an action that did not run: it is a
// whole copy of the file, copied back and then removed.
TEST_F(updater_update, BackupOfAnEarlierFailedRunIsUsed) {
  Install("z", "current z");
  Install("z.vnt-backup", "z from an earlier failed run");
  // The failing line comes first so that "z" never executes. Had it run, it would have made a
  // backup of "current z" itself, and the old one would prove nothing.
  Log log = Run("add \"missing-item\"\nadd \"z\"\n");
  EXPECT_EQ(log, (Log{"PREPARE ADD missing-item", "PREPARE ADD z", "EXECUTE ADD missing-item",
                      "### execution failed", "FINISH ADD missing-item",
                      "copy_file: failed to open or stat: -1,missing-item.vnt-backup,2", "FINISH ADD z",
                      "failed: 6", "calling QuitProgressUI"}));
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_EQ(ReadFile(InstallPath("z")), "z from an earlier failed run");
  EXPECT_EQ(ListDir(mInstall.path()), std::vector<std::string>{"z"});
}

// A status file that cannot be written changes nothing of the update: it
// is applied, and nothing more is done about the status.
TEST_F(updater_update, StatusFileThatCannotBeWrittenChangesNothing) {
  // A directory in the file's place makes opening it for writing fail even for root, whom
  // permission bits would not stop.
  mkdir(UpdatePath("update.status").c_str(), 0755);
  Install("a", "old a");
  AddItem("a", "new a");
  Log log = Run("add \"a\"\n");
  EXPECT_EQ(log,
            (Log{"PREPARE ADD a", "EXECUTE ADD a", "FINISH ADD a", "succeeded", "calling QuitProgressUI"}));
  EXPECT_EQ(ReadFile(InstallPath("a")), "new a");
  EXPECT_EQ(ListDir(mInstall.path()), std::vector<std::string>{"a"});
  EXPECT_EQ(ListDir(mUpdate.path()),
            (std::vector<std::string>{"update.manifest", "update.status", "update.upk"}));
}

// A failed run puts back what it backed up; the files it added where none
// were stay in place (their backups are missing, which Finish logs), and
// so do the directories made for them.
TEST_F(updater_update, FailedRunKeepsWhatItAdded) {
  Install("kept/old", "old");
  AddItem("fresh", "new");
  AddItem("new/deep/file", "new");
  AddItem("kept/new", "new");
  // The three good adds come first, so they are complete when the missing item fails the run.
  // "kept/new" goes into a directory that already existed, "new/deep/file" into ones the run has
  // to make.
  Log log = Run("add \"fresh\"\nadd \"new/deep/file\"\nadd \"kept/new\"\nadd \"missing-item\"\n");
  EXPECT_EQ(StatusText(), "failed: 6\n");
  // The tail is the failure line, four pairs of a FINISH line and its copy error, and the two
  // closing lines: 1 + 8 + 2 = 11. The four PREPARE and four EXECUTE lines before it are not
  // compared.
  const Log tail(log.end() - 11, log.end());
  EXPECT_EQ(tail, (Log{"### execution failed", "FINISH ADD fresh",
                       "copy_file: failed to open or stat: -1,fresh.vnt-backup,2", "FINISH ADD new/deep/file",
                       "copy_file: failed to open or stat: -1,new/deep/file.vnt-backup,2",
                       "FINISH ADD kept/new", "copy_file: failed to open or stat: -1,kept/new.vnt-backup,2",
                       "FINISH ADD missing-item",
                       "copy_file: failed to open or stat: -1,missing-item.vnt-backup,2", "failed: 6",
                       "calling QuitProgressUI"}));
  EXPECT_EQ(ListDir(mInstall.path()), (std::vector<std::string>{"fresh", "kept", "new"}));
  EXPECT_EQ(ListDir(InstallPath("kept")), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(ReadFile(InstallPath("new/deep/file")), "new");
  EXPECT_FALSE(Exists(InstallPath(kJournalName)));
}

TEST_F(updater_update, AddReplacesReadOnlyFileWithANewOne) {
  Install("ro", "old", 0444);
  AddItem("ro", "new", 0755);
  Log log = Run("add \"ro\"\n");
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(ReadFile(InstallPath("ro")), "new");
  // When the tests run as root, writing into the old 0444 file would succeed too, so the content
  // does not show which way was taken. The changed mode does.
  EXPECT_EQ(ModeOf(InstallPath("ro")), 0755) << "a new file with the item's bits";
  EXPECT_FALSE(Exists(InstallPath("ro.vnt-backup")));
}

TEST_F(updater_update, AddCreatesMissingDirectoriesTopDown) {
  AddItem("p/q/r/f", "deep");
  Run("add \"p/q/r/f\"\n");
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(ReadFile(InstallPath("p/q/r/f")), "deep");
  // The mask asks for at least 0755 and ignores further bits such as group write, which depend on
  // the umask.
  EXPECT_EQ(ModeOf(InstallPath("p")) & 0755, 0755);
  EXPECT_EQ(ModeOf(InstallPath("p/q/r")) & 0755, 0755);
}

TEST_F(updater_update, RemoveOfMissingFileIsSkipped) {
  // The missing file is noted once, while preparing. Its FINISH line has no failed backup removal
  // after it, unlike the one of an add that creates a new file.
  Log log = Run("remove \"ghost\"\n");
  const Log expected = {
      "PREPARE REMOVE ghost",
      "file cannot be removed because it does not exist; skipping",
      "EXECUTE REMOVE ghost",
      "FINISH REMOVE ghost",
      "succeeded",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(StatusText(), "succeeded\n");
}

TEST_F(updater_update, ConditionalActionsThatAreOffSayNothing) {
  Install("f", "old f");
  AddItem("g", "new g");
  AddItem("f.patch", MakeSimplePatch("old f", "new f"));
  // Both conditional lines would work if they ran: "g" and a fitting patch are in the archive.
  // Their absence from the log and the tree therefore comes from the condition alone. The removal
  // gives the run one action that does log.
  Log log = Run(
      "add-if \"absent\" \"g\"\n"
      "patch-if \"absent\" \"f.patch\" \"f\"\n"
      "remove \"ghost\"\n");
  const Log expected = {
      "PREPARE REMOVE ghost",
      "file cannot be removed because it does not exist; skipping",
      "EXECUTE REMOVE ghost",
      "FINISH REMOVE ghost",
      "succeeded",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(Exists(InstallPath("g")));
  EXPECT_EQ(ReadFile(InstallPath("f")), "old f");
}

TEST_F(updater_update, ConditionalActionsThatAreOnRun) {
  Install("f", "old f");
  // The marker is empty on purpose: the condition asks whether the file exists, not what it holds.
  Install("marker", "");
  AddItem("g", "new g");
  // "old f" has 5 bytes and the target 13, so the patch carries 5 diff bytes and 8 extra bytes and
  // both blocks are exercised.
  AddItem("f.patch", MakeSimplePatch("old f", "new f, longer"));
  Log log = Run(
      "add-if \"marker\" \"g\"\n"
      "patch-if \"marker\" \"f.patch\" \"f\"\n");
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(ReadFile(InstallPath("g")), "new g");
  EXPECT_EQ(ReadFile(InstallPath("f")), "new f, longer");
  EXPECT_EQ(ListDir(mUpdate.path()),
            (std::vector<std::string>{"update.manifest", "update.status", "update.upk"}))
      << "the temporary patch file is gone";
}

// A relative path of `length` bytes: levels of 99 bytes, then the file name.
std::string PathOfLength(size_t length) {
  // Each pass adds 100 bytes, and the strict comparison leaves 1 to 100 bytes for the file name
  // when `length` is at least 1. For 1012 the loop stops at 1000 after ten levels and the name
  // gets 12 bytes. No component comes near the usual 255-byte limit for names.
  std::string path;
  while (path.size() + 100 < length) path += std::string(99, 'd') + "/";
  return path + std::string(length - path.size(), 'f');
}

// Backup names are cut at 1023 bytes; a cut name could be the path itself or
// another installed file, which the backup would then overwrite and the end
// of the run delete. Such paths are refused before anything is prepared.
// Backups given up after success are removed on several threads at once;
// what each removal logs still comes at its action's turn: a path's second
// action finds its backup gone, a new file finds none.
TEST_F(updater_update, BackupsRemovedTogetherLogAtTheirTurns) {
  std::string manifest;
  Log prepare, execute, finish;
  // Adds one manifest line together with its expected line in each of the three phases. A line
  // expected right after an action's FINISH must be pushed to `finish` before the next call.
  const auto action = [&](const std::string& keyword, const std::string& path) {
    const std::string upper = keyword == "add" ? "ADD " : "REMOVE ";
    manifest += keyword + " \"" + path + "\"\n";
    prepare.push_back("PREPARE " + upper + path);
    execute.push_back("EXECUTE " + upper + path);
    finish.push_back("FINISH " + upper + path);
  };
  // Spreads 40 files over four directories, ten in each; i = 5 gives "d1/f5". All of them exist
  // beforehand, so each add has a backup to give up.
  for (int i = 0; i < 40; ++i) {
    const std::string path = "d" + std::to_string(i % 4) + "/f" + std::to_string(i);
    Install(path, "old " + path);
    AddItem(path, "new " + path);
    action("add", path);
  }
  AddItem("n/new", "a new file");
  action("add", "n/new");
  finish.push_back("remove failed: -1,2 (n/new.vnt-backup)");
  // "d1/f1" was already added in the loop, so it now has three actions. The first FINISH gives up
  // its only backup and the two later ones log that it is gone. The last action adds the file
  // again, which is why the content check below holds for it too.
  action("remove", "d1/f1");
  finish.push_back("remove failed: -1,2 (d1/f1.vnt-backup)");
  action("add", "d1/f1");
  finish.push_back("remove failed: -1,2 (d1/f1.vnt-backup)");

  Log expected = prepare;
  // The log is grouped by phase, not by action: every PREPARE line, then every EXECUTE line, then
  // every FINISH line with its errors.
  expected.insert(expected.end(), execute.begin(), execute.end());
  expected.insert(expected.end(), finish.begin(), finish.end());
  expected.push_back("succeeded");
  expected.push_back("calling QuitProgressUI");
  EXPECT_EQ(Run(manifest), expected);
  for (int i = 0; i < 40; ++i) {
    const std::string path = "d" + std::to_string(i % 4) + "/f" + std::to_string(i);
    EXPECT_EQ(ReadFile(InstallPath(path)), "new " + path);
  }
  for (int d = 0; d < 4; ++d) EXPECT_EQ(ListDir(InstallPath("d" + std::to_string(d))).size(), 10u) << "no backup left";
}

// The suffix ".vnt-backup" has 11 bytes. A path of 1012 bytes gives a backup name of exactly 1023
// and is accepted. From 1023 bytes on, the cut removes the whole suffix: the name is then the path
// itself, or for 1030 bytes its first 1023, which lie in the same directory and can name a real
// file.
TEST(updater_update_failures, PathWhoseBackupNameWouldBeCut) {
  const std::string fits = PathOfLength(1012);   // its backup name has 1023 bytes
  const std::string itself = PathOfLength(1023);  // its backup name would be itself
  const std::string longer = PathOfLength(1030);
  const std::string cut = longer.substr(0, 1023);  // the name its backup would get
  const struct {
    const char* name;
    std::string path;
    std::string status;
  } cases[] = {
      {"backup name of 1023 bytes", fits, "succeeded\n"},
      {"backup name cut to the path itself", itself, "failed: 5\n"},
      {"backup name cut to another file's name", longer, "failed: 5\n"},
  };
  for (const auto& c : cases) {
    struct Runner : UpdateFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    run.Install(c.path, "old");
    // This bystander sits where the cut backup name would point. It must be unchanged at the end,
    // neither overwritten by a backup nor deleted with one.
    if (c.path == longer) run.Install(cut, "another installed file");
    run.AddItem(c.path, "new");
    run.Run("add \"" + c.path + "\"\n");
    EXPECT_EQ(run.StatusText(), c.status) << c.name;
    EXPECT_EQ(ReadFile(run.InstallPath(c.path)), c.status == "succeeded\n" ? "new" : "old") << c.name;
    EXPECT_FALSE(Exists(run.InstallPath(c.path + ".vnt-backup"))) << c.name;
    if (c.path == longer) {
      EXPECT_EQ(ReadFile(run.InstallPath(cut)), "another installed file") << c.name;
    }
    run.TearDown();
  }
}

}  // namespace
