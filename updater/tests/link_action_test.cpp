// The "link" action: relative links inside the installation, links and
// files replacing each other, targets that leave the root, and rollback.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "status.h"
#include "tree_snapshot.h"
#include "update_fixture.h"

namespace {

// Each test sets up an installation with Install and InstallLink, puts the update's files in with
// AddItem, then gives Run a manifest and judges the outcome by the status text, the log lines and
// the tree itself. Links are read back with readlink or lstat where following them would hide what
// lies under the name. Tests that expect a failure compare whole tree snapshots, so a stray or
// altered entry the test did not think of shows up too.
class LinkActionTest : public UpdateFixture {
 public:
  // readlink adds no terminator, so the string is built from the returned length. A missing path
  // and a regular file both give "(no link)".
  std::string LinkAt(const std::string& name) {
    char target[1024];
    const ssize_t length = readlink(InstallPath(name).c_str(), target, sizeof target);
    return length < 0 ? "(no link)" : std::string(target, static_cast<size_t>(length));
  }
  // The target is stored as given and need not exist or stay inside the installation, which the
  // tests of refused targets rely on.
  void InstallLink(const std::string& target, const std::string& name) {
    testsupport::MakeDirs(InstallPath(name).substr(0, InstallPath(name).rfind('/')));
    ASSERT_EQ(0, symlink(target.c_str(), InstallPath(name).c_str()));
  }
  // Matches a whole log line, not a part of one.
  static bool Has(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

TEST_F(LinkActionTest, RelativeLinksInsideTheTreeAreMade) {
  AddItem("lib/libfoo.so.1.2", "library\n", 0755);
  // The first link is made before the add that supplies its target, so a link may dangle while the
  // update runs.
  const std::vector<std::string> log = Run(
      "link \"lib/libfoo.so.1\" \"libfoo.so.1.2\"\n"
      "add \"lib/libfoo.so.1.2\"\n"
      "link \"bin/foo\" \"../lib/libfoo.so.1\"\n"
      "link \"current\" \"lib\"\n");
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(LinkAt("lib/libfoo.so.1"), "libfoo.so.1.2");
  EXPECT_EQ(LinkAt("bin/foo"), "../lib/libfoo.so.1");
  EXPECT_EQ(LinkAt("current"), "lib");
  // Reading goes through both links: bin/foo leads from bin up to lib/libfoo.so.1, and that one to
  // libfoo.so.1.2 beside it.
  EXPECT_EQ(ReadFile(InstallPath("bin/foo")), "library\n");
  EXPECT_EQ(log[0], "PREPARE LINK lib/libfoo.so.1");
  EXPECT_TRUE(Has(log, "EXECUTE LINK bin/foo"));
  EXPECT_TRUE(Has(log, "FINISH LINK current"));
  EXPECT_EQ(SnapshotTree(mInstall.path()).count("current.vnt-backup"), 0u);
}

TEST_F(LinkActionTest, ALinkReplacedByAFileAndBack) {
  Install("lib/libfoo.so.1.2", "library\n");
  InstallLink("libfoo.so.1.2", "lib/libfoo.so.1");
  AddItem("lib/libfoo.so.1", "a file now\n");
  Run("add \"lib/libfoo.so.1\"\n");
  ASSERT_EQ(StatusText(), "succeeded\n");
  struct stat st;
  // lstat, because stat would follow a link left in place and report its regular target.
  ASSERT_EQ(0, lstat(InstallPath("lib/libfoo.so.1").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(InstallPath("lib/libfoo.so.1")), "a file now\n");
  EXPECT_EQ(ReadFile(InstallPath("lib/libfoo.so.1.2")), "library\n") << "never written through";

  mItems.clear();
  Run("link \"lib/libfoo.so.1\" \"libfoo.so.1.2\"\n");
  ASSERT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(LinkAt("lib/libfoo.so.1"), "libfoo.so.1.2");
  EXPECT_FALSE(Exists(InstallPath("lib/libfoo.so.1.vnt-backup")));
}

TEST_F(LinkActionTest, TargetsThatLeaveTheRootFailAtPrepare) {
  Install("a.txt", "a\n");
  InstallLink("/tmp", "out");
  // The targets are resolved from "sub", the folder of the link "sub/x". One ".." reaches the
  // root, so "../../etc/passwd" ends above it. In "missing/../../../x" the first ".." only cancels
  // "missing", the second reaches the root and the third leaves it. "../out/x" stays inside by its
  // text, but "out" is a link to /tmp.
  const struct {
    const char* target;
    const char* line;
  } cases[] = {
      {"../../etc/passwd", "link target refused: its target leads out of the tree (../../etc/passwd)"},
      {"/etc/passwd", "link target refused: its target is an absolute path (/etc/passwd)"},
      {"missing/../../../x", "link target refused: its target leads out of the tree (missing/../../../x)"},
      {"../out/x", "link target refused: its target leads out of the tree (../out/x)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const TreeSnapshot before = SnapshotTree(mInstall.path());
    // The link comes after an action that would change a file: nothing is
    // changed, since Prepare fails first.
    AddItem("a.txt", "new a\n");
    const std::vector<std::string> log =
        Run(std::string("add \"a.txt\"\nlink \"sub/x\" \"") + c.target + "\"\n");
    // Each pass adds "a.txt" again, so the items are emptied between cases.
    mItems.clear();
    EXPECT_EQ(StatusText(), "failed: 5\n");
    EXPECT_TRUE(Has(log, c.line)) << testing::PrintToString(log);
    EXPECT_EQ(SnapshotTree(mInstall.path()), before);
  }
  // A target through a link of the installation that leads out of it.
  const TreeSnapshot before = SnapshotTree(mInstall.path());
  // This target has no ".." and is not absolute; only following "out" shows that it leaves.
  const std::vector<std::string> log = Run("link \"x\" \"out/passwd\"\n");
  EXPECT_EQ(StatusText(), "failed: 5\n");
  EXPECT_TRUE(Has(log, "link target refused: its target leads out of the tree (out/passwd)"));
  EXPECT_EQ(SnapshotTree(mInstall.path()), before);
}

TEST_F(LinkActionTest, AFailedRunPutsBackWhatItsLinksReplaced) {
  Install("lib/a", "a\n");
  Install("lib/b", "b\n");
  Install("lib/file", "a file\n");
  InstallLink("a", "lib/old-link");
  InstallLink("a", "lib/to-file");
  AddItem("lib/to-file", "replaces a link\n");
  // Taken after all the setup, so it holds the two old links and the plain file that the run is
  // about to replace.
  const TreeSnapshot before = SnapshotTree(mInstall.path());
  // The last action fails in Execute: its item is missing.
  const std::vector<std::string> log = Run(
      "link \"lib/new-link\" \"a\"\n"
      "link \"lib/old-link\" \"b\"\n"
      "link \"lib/file\" \"b\"\n"
      "link \"new-dir/deep/link\" \"../../lib/a\"\n"
      "add \"lib/to-file\"\n"
      "add \"lib/missing\"\n");
  EXPECT_EQ(StatusText(), "failed: 6\n");
  EXPECT_TRUE(Has(log, "### execution failed"));
  // What the links replaced is back; the new links stay, as files the
  // update added where none were do.
  TreeSnapshot expected = before;
  // Only additions are listed: "lib/old-link", "lib/file" and "lib/to-file" must match the earlier
  // snapshot. The folders made for the deep link stay along with it.
  expected["lib/new-link"] = "link a";
  expected["new-dir"] = "dir 493";
  expected["new-dir/deep"] = "dir 493";
  expected["new-dir/deep/link"] = "link ../../lib/a";
  EXPECT_EQ(SnapshotTree(mInstall.path()), expected);
}

TEST_F(LinkActionTest, ADirectoryInTheWayAndMissingFieldsAreRefused) {
  testsupport::MakeDirs(InstallPath("lib/dir"));
  Run("link \"lib/dir\" \"a\"\n");
  // A directory under the link's name gives another status than the malformed or escaping
  // manifests below.
  EXPECT_EQ(StatusText(), "failed: 7\n");
  // The first two lack one or both fields; the last two are complete, but the link's own path, not
  // its target, lies outside the root.
  for (const char* manifest : {"link \"lib/x\"\n", "link\n", "link \"../x\" \"a\"\n", "link \"/x\" \"a\"\n"}) {
    SCOPED_TRACE(manifest);
    Run(manifest);
    EXPECT_EQ(StatusText(), "failed: 5\n");
  }
}

}  // namespace
