// End-to-end tests of the make-update program: the manifest it writes, the
// items of the archive, its messages and exit status, and its refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "binary_like.h"
#include "update_test_helpers.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The image is built on the first call and then shared by the tests, so it must stay unchanged;
// the const reference keeps it so.
const Bytes& Program() {
  static const Bytes image = MakeBinaryLike(21, 60000, {});
  return image;
}

// Made with the same arguments as Program apart from the edits, so the two images stay close
// enough for the tests to expect a patch instead of a whole file.
const Bytes& NextProgram() {
  static const Bytes image = MakeBinaryLike(21, 60000, MakeScatteredEdits(22, 3));
  return image;
}

// Two small trees with one of each kind of change.
void MakeSmallTrees(const ScratchDir& dir) {
  WriteFile(dir / "old/a.txt", "hello\n");
  WriteFile(dir / "old/keep.txt", "same\n");
  WriteFile(dir / "old/gone.txt", "bye\n");
  // The bytes are the same in both trees and only the new one passes 0755, so this file tests a
  // change of mode alone.
  WriteFile(dir / "old/mode.sh", "#!/bin/sh\n");
  WriteFile(dir / "old/sub/x.bin", Program(), 0755);
  // The only file of old-dir. Once it is removed the directory is empty, which leads to the
  // warning in PartialUpdateManifestAndItems.
  WriteFile(dir / "old/old-dir/only.txt", "only\n");

  WriteFile(dir / "new/a.txt", "hello, world\n");
  WriteFile(dir / "new/keep.txt", "same\n");
  WriteFile(dir / "new/mode.sh", "#!/bin/sh\n", 0755);
  WriteFile(dir / "new/sub/x.bin", NextProgram(), 0755);
  // Two directory levels that the old tree does not have, and a mode that differs from the usual
  // one, to be found again in the archive item.
  WriteFile(dir / "new/new/deep/f", "f\n", 0600);
  WriteFile(dir / "new/with space.txt", "spaced\n");
}

TEST(make_update_cli, PartialUpdateManifestAndItems) {
  ScratchDir dir;
  MakeSmallTrees(dir);
  const std::string archive = dir / "update.upk";
  RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", archive});
  EXPECT_EQ(0, result.exit_status);
  // Added are a.txt, mode.sh, new/deep/f and "with space.txt"; patched is sub/x.bin; removed are
  // gone.txt and old-dir/only.txt; unchanged is keep.txt. A change to MakeSmallTrees has to be
  // followed here and in FullUpdateAddsEveryFile.
  EXPECT_EQ(archive + ": 4 added, 1 patched, 2 removed, 1 unchanged\n", result.out);
  EXPECT_EQ("make-update: warning: directory old-dir is left in place: updates remove files, not "
            "directories\n",
            result.err);
  // Adds and patches are mixed in one order by path, and the removals follow after all of them.
  // The name with a blank needs no escape because each field is quoted.
  EXPECT_EQ(
      "add \"a.txt\"\n"
      "add \"mode.sh\"\n"
      "add \"new/deep/f\"\n"
      "patch \"sub/x.bin.patch\" \"sub/x.bin\"\n"
      "add \"with space.txt\"\n"
      "remove \"gone.txt\"\n"
      "remove \"old-dir/only.txt\"\n",
      ArchiveItem(archive, "update.manifest"));
  EXPECT_EQ("hello, world\n", ArchiveItem(archive, "a.txt"));
  // The manifest has no field for permission bits. They travel with the archive item, which is why
  // a change of mode ships the whole file.
  EXPECT_EQ(0755, ArchiveItemMode(archive, "mode.sh"));
  EXPECT_EQ(0600, ArchiveItemMode(archive, "new/deep/f"));
  EXPECT_EQ("UPDIFF10", ArchiveItem(archive, "sub/x.bin.patch").substr(0, 8));
  // Starts as true, so the check below passes only if ArchiveItem clears it.
  bool found = true;
  ArchiveItem(archive, "sub/x.bin", &found);
  EXPECT_FALSE(found) << "a patched file is not shipped whole";
  ArchiveItem(archive, "keep.txt", &found);
  EXPECT_FALSE(found) << "an unchanged file is not shipped";
}

TEST(make_update_cli, FullUpdateAddsEveryFile) {
  ScratchDir dir;
  MakeSmallTrees(dir);
  const std::string archive = dir / "update.upk";
  // Without an old tree there is nothing to compare with: keep.txt is shipped although it did not
  // change, and sub/x.bin goes whole instead of as a patch.
  RunResult result = RunMakeUpdate({"full", dir / "new", archive});
  EXPECT_EQ(0, result.exit_status) << result.err;
  EXPECT_EQ(archive + ": 6 added, 0 patched, 0 removed, 0 unchanged\n", result.out);
  EXPECT_EQ(
      "add \"a.txt\"\n"
      "add \"keep.txt\"\n"
      "add \"mode.sh\"\n"
      "add \"new/deep/f\"\n"
      "add \"sub/x.bin\"\n"
      "add \"with space.txt\"\n",
      ArchiveItem(archive, "update.manifest"));
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary images when they differ.
  EXPECT_TRUE(ArchiveItem(archive, "sub/x.bin") ==
              std::string(NextProgram().begin(), NextProgram().end()));
}

TEST(make_update_cli, OptionalFilesGetConditionalActions) {
  ScratchDir dir;
  WriteFile(dir / "old/opt/p.bin", Program());
  WriteFile(dir / "old/solo.txt", "solo 1\n");
  WriteFile(dir / "old/base.txt", "base\n");
  WriteFile(dir / "new/opt/p.bin", NextProgram());
  WriteFile(dir / "new/opt/new.txt", "new in the component\n");
  WriteFile(dir / "new/solo.txt", "solo 2\n");
  WriteFile(dir / "new/base.txt", "base\n");
  // One list with a comment, an empty line and a CRLF ending. AddFromFile has to skip the first
  // two and strip the CR, or the last line would be refused as a path with a line break.
  WriteFile(dir / "optional.list", "# optional parts\n\nsolo.txt\r\n");
  const std::string archive = dir / "update.upk";
  // "opt/" is given with its slash, yet the manifest has to name "opt", because Add strips it.
  RunResult result = RunMakeUpdate({"--optional", "opt/", "--optional-from", dir / "optional.list",
                                    "partial", dir / "old", dir / "new", archive});
  EXPECT_EQ(0, result.exit_status) << result.err;
  EXPECT_EQ("", result.err);
  // opt/new.txt is not an entry itself, so the walk up ends at its parent "opt". solo.txt is an
  // entry, so it becomes its own test path and is updated only where it is installed. base.txt is
  // the same in both trees and gets no line.
  EXPECT_EQ(
      "add-if \"opt\" \"opt/new.txt\"\n"
      "patch-if \"opt\" \"opt/p.bin.patch\" \"opt/p.bin\"\n"
      "add-if \"solo.txt\" \"solo.txt\"\n",
      ArchiveItem(archive, "update.manifest"));
}

TEST(make_update_cli, WarnsAboutWhatTheUpdateLeavesOut) {
  ScratchDir dir;
  WriteFile(dir / "old/a.txt", "1\n");
  WriteFile(dir / "new/a.txt", "2\n");
  ASSERT_EQ(0, mkdir((dir / "new/empty").c_str(), 0755));
  WriteFile(dir / "new/private/f", "f\n");
  // Set with chmod after the directory exists, so the umask has no part in the 0700 that the
  // warning quotes.
  ASSERT_EQ(0, chmod((dir / "new/private").c_str(), 0700));
  RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", dir / "update.upk"});
  EXPECT_EQ(0, result.exit_status);
  // Both findings are warnings: the archive is still made and the exit status is 0. The whole of
  // stderr is compared, so one more warning would fail the test.
  EXPECT_EQ(
      "make-update: warning: empty directory empty is not carried by the update\n"
      "make-update: warning: new directory private has permission bits 0700; the updater creates "
      "directories with 0755\n",
      result.err);
}

TEST(make_update_cli, PatchItemsNeverTakeAFilesName) {
  ScratchDir dir;
  WriteFile(dir / "old/x.bin", Program());
  WriteFile(dir / "new/x.bin", NextProgram());
  WriteFile(dir / "new/x.bin.patch", "a file that happens to have this name\n");
  const std::string archive = dir / "update.upk";
  RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", archive});
  EXPECT_EQ(0, result.exit_status) << result.err;
  // The patch for x.bin would be stored as "x.bin.patch", but the new tree ships a file of that
  // name, so the item gets ".1" added. Only the item name moves; the second field still names
  // x.bin as the file to patch.
  EXPECT_EQ(
      "patch \"x.bin.patch.1\" \"x.bin\"\n"
      "add \"x.bin.patch\"\n",
      ArchiveItem(archive, "update.manifest"));
  EXPECT_EQ("a file that happens to have this name\n", ArchiveItem(archive, "x.bin.patch"));
}

TEST(make_update_cli, UsageErrorsExitWith2) {
  // In order: no arguments, too few for full and partial, an unknown subcommand, one argument too
  // many, an option without its value, and an unknown option. The trees "a" and "b" are not
  // created, as the command line is refused by its form alone.
  const std::vector<std::vector<std::string>> kBadLines = {
      {}, {"full"}, {"full", "a"}, {"partial", "a", "b"}, {"other", "a", "b"},
      {"full", "a", "b", "c"}, {"--optional"}, {"--bogus", "full", "a", "b"}};
  for (const auto& args : kBadLines) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult result = RunMakeUpdate(args);
    EXPECT_EQ(2, result.exit_status);
    // An unknown option is named on a line before the usage.
    EXPECT_NE(std::string::npos, result.err.find("usage: make-update")) << result.err;
  }
}

// One thing that has to stop the tool. message_part is searched for within stderr, so it can leave
// out the scratch directory, whose name differs from run to run.
struct Refusal {
  const char* name;
  std::function<void(const ScratchDir&)> setup;  // adds to the small trees
  const char* message_part;
};

TEST(make_update_cli, RefusesWhatAManifestCannotCarry) {
  // The small trees make a valid update by themselves, so each refusal comes from what setup adds.
  // The old tree is checked as well: from old/sub, "../../elsewhere" passes the root and leaves
  // it. "directory becomes a file" relies on old-dir from MakeSmallTrees. The largest case sets
  // a.txt to 1 << 31 = 2147483648 bytes with truncate, which needs no such space on disk where
  // sparse files are supported.
  const Refusal kCases[] = {
      {"symbolic link to an absolute path",
       [](const ScratchDir& d) { symlink("/etc/passwd", (d / "new/link").c_str()); },
       "new/link: a symbolic link cannot be carried by an update: its target is an absolute path"},
      {"symbolic link out of the old tree",
       [](const ScratchDir& d) { symlink("../../elsewhere", (d / "old/sub/link").c_str()); },
       "old/sub/link: a symbolic link cannot be carried by an update: its target leads out of the tree"},
      {"FIFO", [](const ScratchDir& d) { mkfifo((d / "new/sub/fifo").c_str(), 0644); },
       "new/sub/fifo: a FIFO cannot be carried by an update"},
      {"double quote", [](const ScratchDir& d) { WriteFile(d / "new/say\"hi", "x"); },
       "new/say\"hi: a double quote cannot be written"},
      {"line feed", [](const ScratchDir& d) { WriteFile(d / "new/two\nlines", "x"); },
       "new/two\nlines: a line break cannot be written"},
      {"carriage return", [](const ScratchDir& d) { WriteFile(d / "new/sub/cr\rname", "x"); },
       "new/sub/cr\rname: a line break cannot be written"},
      {"the manifest's own name", [](const ScratchDir& d) { WriteFile(d / "new/update.manifest", "x"); },
       "update.manifest: this name is taken by the update's own manifest item"},
      {"a backup name", [](const ScratchDir& d) { WriteFile(d / "new/a.txt.vnt-backup", "x"); },
       "a.txt.vnt-backup: names ending in \".vnt-backup\" are reserved"},
      {"a directory with a backup name",
       [](const ScratchDir& d) { WriteFile(d / "new/sub.vnt-backup/f", "x"); },
       "new/sub.vnt-backup/f: names ending in \".vnt-backup\" are reserved"},
      {"file becomes a directory", [](const ScratchDir& d) { WriteFile(d / "old/dir-to-be", "x"); WriteFile(d / "new/dir-to-be/f", "x"); },
       "new/dir-to-be: a file becomes a directory"},
      {"directory becomes a file", [](const ScratchDir& d) { WriteFile(d / "new/old-dir", "x"); },
       "new/old-dir: a directory becomes a file"},
      {"file of 2 GiB",
       [](const ScratchDir& d) { ASSERT_EQ(0, truncate((d / "new/a.txt").c_str(), off_t{1} << 31)); },
       "new/a.txt: file is 2 GiB or larger"},
  };
  for (const Refusal& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeSmallTrees(dir);
    c.setup(dir);
    const std::string archive = dir / "update.upk";
    RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", archive});
    EXPECT_EQ(1, result.exit_status);
    // Position 0 means that the error is the first thing on stderr, with no warning before it, and
    // that it names the full path.
    EXPECT_EQ(0u, result.err.find("make-update: " + dir.path() + "/")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.message_part)) << result.err;
    EXPECT_EQ('\n', result.err.back());
    // The summary belongs to success only, so stdout stays empty.
    EXPECT_EQ("", result.out);
    EXPECT_FALSE(Exists(archive));
  }
}

// Parts of a tree that cannot be read are named and no archive is made. As
// root every file can be read, so the tool runs as the user nobody here.
TEST(make_update_cli, UnreadablePartsOfATreeAreNamed) {
  const struct {
    const char* name;
    const char* path;  // made unreadable
    const char* message;
  } kCases[] = {
      {"directory", "new/sub", ": cannot read directory: Permission denied\n"},
      {"changed file", "old/a.txt", ": cannot open: Permission denied\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeSmallTrees(dir);
    // The tree is handed over before the mode is taken away: nobody must be able to read
    // everything except the one path under test.
    ASSERT_TRUE(GiveToNobody(dir.path()));
    // Mode 0 shuts out the owner too, though not root.
    ASSERT_EQ(0, chmod((dir / c.path).c_str(), 0));
    const std::string archive = dir / "update.upk";
    RunResult result =
        RunProgramAsNobody({MAKE_UPDATE_PATH, "partial", dir / "old", dir / "new", archive});
    EXPECT_EQ(1, result.exit_status);
    // `/` binds tighter than `+`, so dir / c.path is joined to a full path before the message is
    // put together.
    EXPECT_EQ("make-update: " + dir / c.path + c.message, result.err);
    EXPECT_EQ("", result.out);
    EXPECT_FALSE(Exists(archive));
  }
}

// An archive path that names a file of either tree would replace it.
TEST(make_update_cli, TheArchiveNeverReplacesAFileOfTheTrees) {
  // The third path differs as text from new/a.txt but leads to the same file, so comparing path
  // strings would not be enough.
  const struct {
    const char* name;
    const char* archive;  // relative to the scratch directory
  } kCases[] = {
      {"a file of the new tree", "new/a.txt"},
      {"a file of the old tree", "old/keep.txt"},
      {"the same file by another path", "new/sub/../a.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeSmallTrees(dir);
    const std::string before = ReadFile(dir / c.archive);
    RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", dir / c.archive});
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(0u, result.err.find("make-update: " + dir.path() + "/")) << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find(": the archive would replace this file of the tree it is made from\n"))
        << result.err;
    // The refusal has to come before anything is written: the exit status would be 1 even if the
    // file had been emptied first.
    EXPECT_EQ(before, ReadFile(dir / c.archive));
  }

  // A hard link elsewhere is a name of its own: the archive replaces the
  // link, and the tree keeps its file.
  ScratchDir dir;
  MakeSmallTrees(dir);
  // The link shares its inode with new/a.txt, so a check by inode alone would refuse this archive
  // path.
  ASSERT_EQ(0, link((dir / "new/a.txt").c_str(), (dir / "update.upk").c_str()));
  RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", dir / "update.upk"});
  EXPECT_EQ(0, result.exit_status) << result.err;
  // Holds only if the archive takes over the name update.upk. Writing into the existing file would
  // change new/a.txt through the shared inode.
  EXPECT_EQ("hello, world\n", ReadFile(dir / "new/a.txt"));
  EXPECT_EQ("UPK1", ReadFile(dir / "update.upk").substr(0, 4));
}

// An archive path that is a FIFO (or a device) is not replaced; a summary
// that cannot be written is a failure.
TEST(make_update_cli, ArchiveThatIsNotAFileAndSummaryThatCannotBeWritten) {
  ScratchDir dir;
  MakeSmallTrees(dir);
  ASSERT_EQ(0, mkfifo((dir / "fifo.upk").c_str(), 0644));
  RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", dir / "fifo.upk"});
  EXPECT_EQ(1, result.exit_status);
  EXPECT_NE(std::string::npos,
            result.err.find("make-update: " + dir / "fifo.upk" +
                            ": exists and is not a regular file; not replaced\n"))
      << result.err;
  struct stat st;
  // lstat after the run shows that the FIFO is still there and was not replaced by a regular file.
  ASSERT_EQ(0, lstat((dir / "fifo.upk").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // The argument after the script becomes $0, so the shell runs make-update with the trees and the
  // archive as $1 to $3. Writes to /dev/full fail with "no space left", and exec makes the exit
  // status that of the tool itself.
  RunResult full = RunProgram({"/bin/sh", "-c",
                               "exec \"$0\" partial \"$1\" \"$2\" \"$3\" >/dev/full", MAKE_UPDATE_PATH,
                               dir / "old", dir / "new", dir / "update.upk"});
  EXPECT_EQ(1, full.exit_status);
  EXPECT_NE(std::string::npos, full.err.find("make-update: cannot write the summary\n")) << full.err;
}

TEST(make_update_cli, RefusesAnUpdateWithoutActions) {
  ScratchDir dir;
  WriteFile(dir / "old/a.txt", "same\n");
  WriteFile(dir / "new/a.txt", "same\n");
  RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", dir / "update.upk"});
  EXPECT_EQ(1, result.exit_status);
  EXPECT_EQ("make-update: nothing to update: the trees hold the same files\n", result.err);
  // An archive with an empty manifest would change nothing when applied, so none is written.
  EXPECT_FALSE(Exists(dir / "update.upk"));
}

TEST(make_update_cli, MissingTreeIsNamed) {
  ScratchDir dir;
  RunResult result = RunMakeUpdate({"full", dir / "nowhere", dir / "update.upk"});
  EXPECT_EQ(1, result.exit_status);
  EXPECT_EQ("make-update: " + dir / "nowhere" + ": No such file or directory\n", result.err);
  // A tree that exists but is a regular file gets its own reason, different from that of the
  // missing one above.
  WriteFile(dir / "file", "x");
  result = RunMakeUpdate({"full", dir / "file", dir / "update.upk"});
  EXPECT_EQ(1, result.exit_status);
  EXPECT_EQ("make-update: " + dir / "file" + ": Not a directory\n", result.err);
}

}  // namespace

namespace {

TEST(make_update_cli, BadOptionalListsAreNamed) {
  ScratchDir dir;
  WriteFile(dir / "new/a.txt", "a\n");
  // The first line is valid, so the failure shows that reading goes on to the second line and that
  // one bad entry stops the whole run.
  WriteFile(dir / "bad.list", "ok/path\n../outside\n");
  struct {
    std::vector<std::string> args;
    std::string message;
  } const kCases[] = {
      {{"--optional-from", dir / "missing.list"},
       "make-update: " + dir / "missing.list" +
           ": cannot read the list of optional paths: No such file or directory\n"},
      {{"--optional-from", dir / "bad.list"},
       "make-update: optional path \"../outside\": empty, \".\" and \"..\" path components are not "
       "allowed in an update\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    // The options come before the subcommand here, followed by a full update that would succeed
    // without them.
    args.insert(args.end(), {"full", dir / "new", dir / "update.upk"});
    RunResult result = RunMakeUpdate(args);
    // A bad entry or list ends with 1, not with the 2 of a usage error, and the exact comparison
    // of stderr shows that no usage text follows.
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(c.message, result.err);
    EXPECT_FALSE(Exists(dir / "update.upk"));
  }
}

}  // namespace
