// The test-support library itself: scratch folders, files with their bits,
// the program runner and the unprivileged runs.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

namespace testsupport {
namespace {

// The program that carries out its arguments as steps; the build has to define the macro with its
// path.
const std::string kProbe = OUTPUT_PROBE_PATH;

// Without such a user the result is 0, which is root's id.
uid_t NobodyUid() {
  const passwd* nobody = getpwnam("nobody");
  return nobody ? nobody->pw_uid : 0;
}

TEST(ScratchDirTest, IsFreshOpenToOthersAndGoesWithEverythingInside) {
  // Declared outside the block so that the path can still be checked after the destructor has run.
  std::string kept;
  {
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    kept = dir.path();
    EXPECT_EQ(ModeOf(kept), 0755);
    EXPECT_TRUE(ListDir(kept).empty());
    EXPECT_EQ(dir / "a/b", kept + "/a/b");
    // A locked folder with a file inside must not stop the removal.
    dir.Write("locked/inner/file", "x", 0400);
    // The inner folder is locked first: once the outer one has lost its bits, an ordinary user can
    // no longer reach it.
    ASSERT_EQ(chmod(dir.File("locked/inner").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.File("locked").c_str(), 0), 0);
    ScratchDir other;
    EXPECT_NE(other.path(), kept);
  }
  EXPECT_FALSE(Exists(kept));
}

TEST(FilesTest, WriteGivesExactlyTheBitsAskedForWhateverTheUmask) {
  ScratchDir dir;
  // Under this umask a mode passed to open alone would lose its group and other bits, 0666
  // becoming 0600.
  const mode_t old = umask(077);
  for (mode_t mode : {0644, 0666, 0755, 0400, 0000, 04755}) {
    // The name holds the mode in decimal, so 0644 gives "f420" and each mode gets a file of its
    // own.
    const std::string path = dir / ("f" + std::to_string(mode));
    ASSERT_TRUE(WriteFile(path, "bytes", mode));
    EXPECT_EQ(ModeOf(path), static_cast<int>(mode)) << std::oct << mode;
  }
  // The umask belongs to the whole process, so later tests would inherit the change.
  umask(old);
}

TEST(FilesTest, WriteMakesParentsAndReplacesAFileInsteadOfWritingThroughALink) {
  ScratchDir dir;
  const std::string original = dir.Write("original", "old");
  // The explicit length keeps the zero byte and what follows; built from the literal alone, the
  // string would end after "a".
  ASSERT_TRUE(WriteFile(dir / "deep/er/file", std::string("a\0b", 3)));
  EXPECT_EQ(ReadFile(dir / "deep/er/file"), std::string("a\0b", 3));
  // Both names now lead to one file, so writing in place through "linked" would change "original"
  // as well.
  ASSERT_EQ(link(original.c_str(), dir.File("linked").c_str()), 0);
  ASSERT_TRUE(WriteFile(dir / "linked", std::vector<unsigned char>{'n', 'e', 'w'}, 0600));
  EXPECT_EQ(ReadFile(original), "old");
  EXPECT_EQ(ReadBytes(dir / "linked"), (std::vector<unsigned char>{'n', 'e', 'w'}));
}

TEST(FilesTest, ReadingWhatIsNotThereSaysSo) {
  ScratchDir dir;
  // Starts as true, so that false afterwards shows that ReadFile set it.
  bool ok = true;
  EXPECT_EQ(ReadFile(dir / "missing", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(dir.path(), &ok), "");  // a directory cannot be read
  EXPECT_FALSE(ok);
  dir.Write("empty", "");
  EXPECT_EQ(ReadFile(dir / "empty", &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ModeOf(dir / "missing"), -1);
  // The link's target does not exist, so this holds only because Exists looks at the link itself.
  ASSERT_EQ(symlink("nowhere", dir.File("dangling").c_str()), 0);
  EXPECT_TRUE(Exists(dir / "dangling"));
}

TEST(FilesTest, LinesDropTheirLineFeeds) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } kCases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\ntwo", {"one", "two"}},
      {"\n\nthree\n", {"", "", "three"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST(FilesTest, ACopiedTreeComparesEqualAndEachDifferenceIsNamed) {
  ScratchDir dir;
  dir.Write("from/a", "alpha");
  dir.Write("from/sub/b", "beta", 0755);
  // An empty directory appears in no file's path, so it is copied only because ListTree records
  // directories too.
  ASSERT_TRUE(MakeDirs(dir / "from/empty"));
  ASSERT_TRUE(CopyTree(dir / "from", dir / "to"));
  EXPECT_EQ(CompareTrees(dir / "from", dir / "to"), "");

  // The new file gets the same default bits as the original, so only its content differs.
  dir.Write("to/a", "ALPHA");
  ASSERT_EQ(chmod(dir.File("to/sub/b").c_str(), 0700), 0);
  ASSERT_TRUE(RemoveTree(dir / "to/empty"));
  dir.Write("to/extra", "");
  dir.Write("to/ignored", "");
  // Differences follow the sorted paths of the expected tree, then come the extra files. "ignored"
  // is just as extra as "extra" but is excused by the list.
  EXPECT_EQ(CompareTrees(dir / "from", dir / "to", {"ignored"}),
            "content differs: a\n"
            "missing: empty\n"
            "mode differs: sub/b (0700, expected 0755)\n"
            "unexpected file: extra\n");
}

TEST(RunProgramTest, CollectsBothOutputsAndTheExitStatus) {
  const RunResult r =
      RunProgram({kProbe, "--out", "to out", "--err", "to err", "--raw", "tail", "--exit", "7"});
  EXPECT_EQ(r.exit_status, 7) << r;
  // --raw adds no line feed, so the output must come back without one being added or cut.
  EXPECT_EQ(r.out, "to out\ntail");
  EXPECT_EQ(r.err, "to err\n");
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(r.error.empty());
}

TEST(RunProgramTest, GivesTheInputTextOrFileAndNothingOtherwise) {
  RunOptions options;
  // Nine bytes up to the line feed, the zero byte and six letters make 16; the count carries the
  // text past the zero byte.
  options.stdin_text = std::string("line one\n\0binary", 16);
  EXPECT_EQ(RunProgram({kProbe, "--echo"}, options).out, *options.stdin_text);

  ScratchDir dir;
  RunOptions from_file;
  from_file.stdin_path = dir.Write("input", "from a file\n");
  EXPECT_EQ(RunProgram({kProbe, "--echo"}, from_file).out, "from a file\n");

  // With no input given, --echo meets end of file at once and the next step still runs.
  const RunResult r = RunProgram({kProbe, "--echo", "--out", "end"});
  EXPECT_EQ(r.out, "end\n") << r;
}

TEST(RunProgramTest, EnvironmentEditsSetAndRemoveVariables) {
  setenv("TESTSUPPORT_KEPT", "kept", 1);
  setenv("TESTSUPPORT_GONE", "gone", 1);
  RunOptions options;
  // Covers a value that holds '=' itself, a bare name that removes, and a variable that is
  // replaced.
  options.env = {"TESTSUPPORT_NEW=a=b", "TESTSUPPORT_GONE", "TESTSUPPORT_KEPT=changed"};
  const RunResult r = RunProgram({kProbe, "--env", "TESTSUPPORT_NEW", "--env", "TESTSUPPORT_GONE",
                                  "--env", "TESTSUPPORT_KEPT"},
                                 options);
  EXPECT_EQ(r.out, "TESTSUPPORT_NEW=a=b\nTESTSUPPORT_GONE unset\nTESTSUPPORT_KEPT=changed\n") << r;
  // Run without edits, the program sees the old value: the edits did not touch the test's own
  // environment.
  EXPECT_EQ(RunProgram({kProbe, "--env", "TESTSUPPORT_KEPT"}).out, "TESTSUPPORT_KEPT=kept\n");
  unsetenv("TESTSUPPORT_KEPT");
  unsetenv("TESTSUPPORT_GONE");
}

TEST(RunProgramTest, RunsInTheGivenFolderWithAFixedUmask) {
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path();
  // The program must report 022 although the test process has 077, so its umask comes from the
  // options and is not inherited.
  const mode_t old = umask(077);
  const RunResult r = RunProgram({kProbe, "--cwd", "--umask"}, options);
  umask(old);
  EXPECT_EQ(r.out, dir.path() + "\n022\n") << r;
}

TEST(RunProgramTest, ReportsASignalATimeOutAndWhatKeptAProgramFromStarting) {
  // The probe flushes before raising the signal, so "before" has to arrive although the program
  // dies. Signal 6 is SIGABRT.
  const RunResult killed = RunProgram({kProbe, "--out", "before", "--signal", "6"});
  EXPECT_EQ(killed.exit_status, -1);
  EXPECT_EQ(killed.signal, SIGABRT);
  EXPECT_EQ(killed.out, "before\n");

  RunOptions quick;
  quick.timeout_seconds = 1;
  // The sleep is far longer than the limit of one second, so the run can end in time only through
  // the kill.
  const RunResult slow = RunProgram({kProbe, "--sleep", "30"}, quick);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.signal, SIGKILL);

  // The failed exec has to show as an error text, not as an exit status of 127.
  const RunResult missing = RunProgram({"/nonexistent/program"});
  EXPECT_EQ(missing.exit_status, -1);
  EXPECT_EQ(missing.error, "cannot run /nonexistent/program: No such file or directory");

  RunOptions nowhere;
  nowhere.cwd = "/nonexistent";
  EXPECT_EQ(RunProgram({kProbe}, nowhere).error,
            "cannot change to /nonexistent: No such file or directory");
}

TEST(RunProgramTest, OutputCanGoToAFileAndAProcessLeftBehindDoesNotHoldTheRun) {
  RunOptions full;
  // Every write to /dev/full fails for lack of space. The shell's echo notices and its status goes
  // to standard error, perhaps after a message of the shell's own, so the check only rules out a
  // plain success.
  full.stdout_path = "/dev/full";
  const RunResult r = RunShell("echo lost; echo $? >&2", full);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "0\n");

  // The background sleep keeps the output open after the shell ends.
  const RunResult shell = RunShell("sleep 60 & echo $!");
  ASSERT_EQ(shell.exit_status, 0) << shell;
  const pid_t left = static_cast<pid_t>(std::stol(shell.out));
  // Ends the sleep that the shell left behind, which would otherwise run on for its 60 seconds.
  EXPECT_EQ(kill(left, SIGKILL), 0);
}

TEST(RunProgramTest, ShellQuotingKeepsEveryCharacter) {
  // Unquoted, the shell would expand, split or run parts of this text; the single quote is the one
  // character ShellQuote has to treat apart.
  const std::string awkward = "it's $HOME `x` \"q\" \\ ;|";
  EXPECT_EQ(RunShell("printf %s " + ShellQuote(awkward)).out, awkward);
}

TEST(UnprivilegedTest, AFunctionRunsAsNobodyWherePermissionsApply) {
  ScratchDir dir;
  // As root this folder belongs to root, and 0755 lets others enter but not create files.
  ASSERT_TRUE(MakeDirs(dir / "closed", 0755));
  const std::string denied = dir / "closed/new";
  // Each code names an outcome: 10 when the child is still root, 11 when the write went through, 0
  // when it was refused.
  const int code = RunAsNobody([&] {
    if (IsRoot()) return 10;
    return WriteFile(denied, "x") ? 11 : 0;
  });
  if (IsRoot()) {
    EXPECT_EQ(code, 0);
  } else {
    // The closed folder is the test user's own: only nobody is kept out.
    EXPECT_EQ(code, 11);
  }
  // 254 is the highest result that comes through; 255 means failure and arrives as -1.
  EXPECT_EQ(RunAsNobody([] { return 254; }), 254);
  EXPECT_EQ(RunAsNobody([] { return 255; }), -1);
}

TEST(UnprivilegedTest, AProgramOutOfNobodysReachRunsFromACopy) {
  TESTSUPPORT_SKIP_UNLESS_ROOT();
  ScratchDir dir;
  // The scratch folder is open to all, but nobody cannot pass this one, so the probe is out of
  // reach even with bits 0755.
  ASSERT_TRUE(MakeDirs(dir / "private", 0700));
  bool read = false;
  const std::string probe = dir / "private/output_probe";
  ASSERT_TRUE(WriteFile(probe, ReadFile(kProbe, &read), 0755));
  ASSERT_TRUE(read);
  const RunResult r = RunProgramAsNobody({probe, "--uid"});
  // The id shows both that a program ran at all and that it ran as nobody.
  EXPECT_EQ(r.out, std::to_string(NobodyUid()) + "\n") << r;
  RunOptions options;
  options.as_nobody = true;
  EXPECT_EQ(RunProgram({kProbe, "--uid"}, options).out, std::to_string(NobodyUid()) + "\n");
}

TEST(UnprivilegedTest, ATreeGivenToNobodyIsNobodys) {
  TESTSUPPORT_SKIP_UNLESS_ROOT();
  ScratchDir dir;
  dir.Write("tree/sub/file", "x");
  // If the change of owner followed links, it would hit the system's /etc/passwd; the checks below
  // cover both the link and its target.
  ASSERT_EQ(symlink("/etc/passwd", dir.File("tree/link").c_str()), 0);
  ASSERT_TRUE(GiveToNobody(dir / "tree"));
  for (const char* name : {"tree", "tree/sub", "tree/sub/file", "tree/link"}) {
    struct stat st;
    // lstat, because stat would report the owner of the link's target.
    ASSERT_EQ(lstat(dir.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, NobodyUid()) << name;
  }
  struct stat target;
  ASSERT_EQ(stat("/etc/passwd", &target), 0);
  EXPECT_EQ(target.st_uid, 0u);
}

}  // namespace
}  // namespace testsupport
