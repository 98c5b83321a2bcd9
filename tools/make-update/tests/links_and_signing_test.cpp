// make-update's symbolic links ("link" lines), its key pairs (keygen) and
// its signed archives (--sign, --version).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "signing/archive_signature.h"
#include "update_test_helpers.h"

namespace {

// Runs the updater from `installation` on a fresh update directory holding
// `archive`; returns "update.status".
std::string Apply(const ScratchDir& dir, const std::string& archive, const std::string& installation) {
  const std::string update_dir = dir / "update-dir";
  // A second call in the same test must not see the archive or the status of the first, so the
  // directory is made anew.
  RemoveTree(update_dir);
  MakeDirs(update_dir);
  EXPECT_TRUE(WriteFile(update_dir + "/update.upk", ReadBytes(archive)));
  RunOptions options;
  options.cwd = installation;
  options.env = {"DISPLAY", "WAYLAND_DISPLAY"};
  const RunResult result = RunProgram({UPDATER_PATH, update_dir}, options);
  // A refused update also ends with exit status 0; the outcome is in update.status. The second run
  // of ASignedUpdateAppliesOnceToASignedInstallation comes through here with "failed: 17".
  EXPECT_EQ(0, result.exit_status) << result.err;
  return ReadFile(update_dir + "/update.status");
}

// "kind target-or-bytes" of every path below `root`, links not followed.
std::string Listing(const std::string& root) {
  // Each line holds the path, the type letter and the link target. Sorting in the C locale gives
  // the same order on every machine, so two listings can be compared as plain text.
  const RunResult result =
      RunShell("cd " + ShellQuote(root) + " && find . -mindepth 1 -printf '%P %y %l\\n' | LC_ALL=C sort");
  std::string text = result.out;
  // Only regular files get their bytes added. For them the link target is empty, so the line reads
  // "lib/a f " and the search for " f " finds it. The path is cut at the first blank, so the
  // listed trees must not have blanks in their names.
  for (const std::string& line : Lines(result.out)) {
    const std::string path = line.substr(0, line.find(' '));
    if (line.find(" f ") != std::string::npos) text += path + ": " + ReadFile(root + "/" + path);
  }
  return text;
}

void Link(const std::string& target, const std::string& path) {
  // `path` needs a slash, since the part before the last one becomes the parent directory.
  // symlink() does not look at the target, so links to missing files can be made as well.
  MakeDirs(path.substr(0, path.rfind('/')));
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str())) << path;
}

TEST(make_update_links, AFullUpdateCarriesEveryLink) {
  ScratchDir dir;
  WriteFile(dir / "new/lib/libfoo.so.1.2", "library\n", 0755);
  Link("libfoo.so.1.2", dir / "new/lib/libfoo.so.1");
  Link("../lib/libfoo.so.1", dir / "new/bin/libfoo");
  Link("lib", dir / "new/current");
  // The target does not exist, but it would lie inside the tree, and that is what decides whether
  // the link is carried.
  Link("not-there-yet", dir / "new/dangling");
  const std::string archive = dir / "update.upk";
  RunResult result = RunMakeUpdate({"full", dir / "new", archive});
  ASSERT_EQ(0, result.exit_status) << result.err;
  EXPECT_EQ(archive + ": 1 added, 0 patched, 0 removed, 0 unchanged, 4 linked\n", result.out);
  // Links and files share one order by path: "lib/libfoo.so.1" comes before "lib/libfoo.so.1.2"
  // because it is the shorter prefix, not because links go first.
  EXPECT_EQ(
      "link \"bin/libfoo\" \"../lib/libfoo.so.1\"\n"
      "link \"current\" \"lib\"\n"
      "link \"dangling\" \"not-there-yet\"\n"
      "link \"lib/libfoo.so.1\" \"libfoo.so.1.2\"\n"
      "add \"lib/libfoo.so.1.2\"\n",
      ArchiveItem(archive, "update.manifest"));
  // The link exists only as its manifest line. The helper's -1 means that the archive has no item
  // of that name.
  EXPECT_EQ(-1, ArchiveItemMode(archive, "lib/libfoo.so.1")) << "a link has no item";
}

TEST(make_update_links, APartialUpdateCarriesTheLinksThatChanged) {
  ScratchDir dir;
  // What both trees share: two library files and the link "same". These make up the 3 unchanged
  // entries of the summary.
  for (const char* tree : {"old", "new"}) {
    WriteFile(dir / (std::string(tree) + "/lib/libfoo.so.1.2"), "library\n");
    WriteFile(dir / (std::string(tree) + "/lib/libfoo.so.1.3"), "library 3\n");
    Link("libfoo.so.1.2", dir / (std::string(tree) + "/lib/same"));
  }
  // From here on each name stands for one kind of change: a link with a new target, a file that
  // becomes a link, a link that becomes a file, and a link that is gone. Both targets exist in
  // both trees, so "retargeted" differs only in the text of the link.
  Link("libfoo.so.1.2", dir / "old/lib/retargeted");
  Link("libfoo.so.1.3", dir / "new/lib/retargeted");
  WriteFile(dir / "old/lib/file-to-link", "a file\n");
  Link("libfoo.so.1.3", dir / "new/lib/file-to-link");
  Link("libfoo.so.1.2", dir / "old/lib/link-to-file");
  WriteFile(dir / "new/lib/link-to-file", "now a file\n");
  Link("libfoo.so.1.2", dir / "old/lib/gone");
  const std::string archive = dir / "update.upk";
  RunResult result = RunMakeUpdate({"partial", dir / "old", dir / "new", archive});
  ASSERT_EQ(0, result.exit_status) << result.err;
  // Added is link-to-file, removed is gone, and linked are file-to-link and retargeted. A path
  // that changes its kind counts once, under what it becomes, and has no remove line of its own.
  EXPECT_EQ(archive + ": 1 added, 0 patched, 1 removed, 3 unchanged, 2 linked\n", result.out);
  EXPECT_EQ(
      "link \"lib/file-to-link\" \"libfoo.so.1.3\"\n"
      "add \"lib/link-to-file\"\n"
      "link \"lib/retargeted\" \"libfoo.so.1.3\"\n"
      "remove \"lib/gone\"\n",
      ArchiveItem(archive, "update.manifest"));
}

// Made by make-update and applied by the updater, a tree with links comes
// out exact: links, links become files and files become links.
TEST(make_update_links, TheUpdaterMakesTheTreeWithItsLinks) {
  ScratchDir dir;
  WriteFile(dir / "old/lib/libfoo.so.1.1", "v1\n");
  Link("libfoo.so.1.1", dir / "old/lib/libfoo.so.1");
  WriteFile(dir / "old/lib/was-file", "file\n");
  // was-file and was-link swap kinds between the trees, so the updater has to replace a file by a
  // link and a link by a file in one run.
  Link("libfoo.so.1.1", dir / "old/lib/was-link");
  WriteFile(dir / "new/lib/libfoo.so.1.2", "v2\n");
  Link("libfoo.so.1.2", dir / "new/lib/libfoo.so.1");
  Link("libfoo.so.1.2", dir / "new/lib/was-file");
  WriteFile(dir / "new/lib/was-link", "now a file\n");
  Link("../lib/libfoo.so.1", dir / "new/bin/foo");
  const std::string archive = dir / "update.upk";
  ASSERT_EQ(0, RunMakeUpdate({"partial", dir / "old", dir / "new", archive}).exit_status);
  // cp -a copies links as links. A plain recursive copy that followed them would start the
  // installation with files in their place, and the listing check below would fail.
  const std::string copy = "cp -a " + ShellQuote(dir / "old") + " " + ShellQuote(dir / "installation");
  ASSERT_EQ(0, RunShell(copy).exit_status);
  ASSERT_EQ(Listing(dir / "old"), Listing(dir / "installation"));
  EXPECT_EQ("succeeded\n", Apply(dir, archive, dir / "installation"));
  // The listing names every path below the root, so this also catches anything left over, such as
  // a backup file, besides wrong bytes or link targets.
  EXPECT_EQ(Listing(dir / "new"), Listing(dir / "installation"));
}

TEST(make_update_links, LinksThatLeaveTheTreeAreRefused) {
  // Targets are resolved from the directory of the link. From lib, "../../x" reaches the root with
  // the first step and leaves the tree with the second. "missing/../../../x" goes lib/missing,
  // lib, root, and then out, although lib/missing does not exist.
  const struct {
    const char* label;
    std::function<void(const ScratchDir&)> setup;
    const char* message;
  } cases[] = {
      {"absolute", [](const ScratchDir& d) { Link("/usr/lib/x", d / "new/lib/x"); },
       "new/lib/x: a symbolic link cannot be carried by an update: its target is an absolute path"},
      {"climbs out", [](const ScratchDir& d) { Link("../../x", d / "new/lib/x"); },
       "new/lib/x: a symbolic link cannot be carried by an update: its target leads out of the tree"},
      {"climbs out through a missing directory",
       [](const ScratchDir& d) { Link("missing/../../../x", d / "new/lib/x"); },
       "its target leads out of the tree"},
      {"through a link that leads out",
       [](const ScratchDir& d) {
         // Both links are refusable: tmp has an absolute target and via passes through it. The
         // expected text therefore stops at "its target", which fits whichever of them is
         // reported.
         Link("/tmp", d / "new/tmp");
         Link("tmp/x", d / "new/via");
       },
       "a symbolic link cannot be carried by an update: its target"},
      {"through a link whose dots lead out",
       [](const ScratchDir& d) {
         // Here the link has to be followed, not just its text counted. As text, lib/here/../../x
         // is lib, then the root, then x, still inside. But here is lib itself, so the first ".."
         // is already the root and the second leaves the tree.
         Link(".", d / "new/lib/here");
         Link("here/../../x", d / "new/lib/y");
       },
       "new/lib/y: a symbolic link cannot be carried by an update: its target leads out of the tree"},
      {"quote in the target", [](const ScratchDir& d) { Link("a\"b", d / "new/lib/x"); },
       "a double quote or line break in its target cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    // An ordinary file gives the update something to carry, so the refusal can only come from the
    // links of the case.
    WriteFile(dir / "new/lib/file", "f\n");
    c.setup(dir);
    const std::string archive = dir / "update.upk";
    RunResult result = RunMakeUpdate({"full", dir / "new", archive});
    EXPECT_EQ(1, result.exit_status);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    // A refusal must not leave an archive behind that could be taken for a finished one.
    EXPECT_FALSE(Exists(archive));
  }
}

TEST(make_update_keygen, WritesAPairOnceAndNeverOverwritesIt) {
  ScratchDir dir;
  RunResult result = RunMakeUpdate({"keygen", dir.path()});
  ASSERT_EQ(0, result.exit_status) << result.err;
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0600, ModeOf(dir / "update-signing.key"));
  // Both files are kept in memory, to be compared after the second keygen run.
  const std::string key = ReadFile(dir / "update-signing.key");
  const std::string pub = ReadFile(dir / "update-signing.pub");
  EXPECT_EQ(129u, key.size());
  EXPECT_EQ(65u, pub.size());

  result = RunMakeUpdate({"keygen", dir.path()});
  EXPECT_EQ(1, result.exit_status);
  EXPECT_EQ("make-update: " + dir.path() + "/update-signing.key: a signing key is there already; it is never "
            "overwritten\n",
            result.err);
  // The exit status alone would not show a key that was replaced before the failure. Losing the
  // secret key would leave installations with a public key that no new update can match.
  EXPECT_EQ(key, ReadFile(dir / "update-signing.key"));
  EXPECT_EQ(pub, ReadFile(dir / "update-signing.pub"));

  // No directory or two of them is a usage error with status 2. A directory that does not exist is
  // a well-formed command that fails, so the check after the loop expects 1.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"keygen"}, {"keygen", "a", "b"}}) {
    EXPECT_EQ(2, RunMakeUpdate(args).exit_status);
  }
  EXPECT_EQ(1, RunMakeUpdate({"keygen", dir / "missing"}).exit_status);
}

// Lets a unique_ptr close the archive handle, also when an ASSERT leaves the test early.
// unique_ptr does not call it for a null handle.
struct ArchiveCloser {
  void operator()(UpkArchive* archive) const { upk_close(archive); }
};

TEST(make_update_signing, ASignedArchiveListsEveryItemWithItsVersion) {
  ScratchDir dir;
  ASSERT_EQ(0, RunMakeUpdate({"keygen", dir.path()}).exit_status);
  WriteFile(dir / "old/a.txt", "one\n");
  WriteFile(dir / "new/a.txt", "two\n");
  WriteFile(dir / "new/bin/app", "app\n", 0755);
  const std::string archive = dir / "update.upk";
  // The options stand before, between and after the tree arguments to show that their place after
  // the subcommand does not matter.
  RunResult result = RunMakeUpdate({"partial", "--sign", dir / "update-signing.key", dir / "old", dir / "new",
                                    "--version", "2.0.1", archive});
  ASSERT_EQ(0, result.exit_status) << result.err;
  // The summary counts a.txt and bin/app; the signature item is not among the added files.
  EXPECT_EQ(archive + ": 2 added, 0 patched, 0 removed, 0 unchanged\n", result.out);
  EXPECT_FALSE(Exists(archive + ".part"));

  PublicKey key;
  ASSERT_EQ(SigningStatus::kOk, ReadPublicKeyFile(dir / "update-signing.pub", &key));
  std::unique_ptr<UpkArchive, ArchiveCloser> handle(upk_open(archive.c_str()));
  ASSERT_TRUE(handle);
  SignatureRecord record;
  std::string detail;
  // The record has to be read first: it is checked with the public key, and VerifyArchiveItems
  // then compares the items of the archive with it.
  ASSERT_EQ(SigningStatus::kOk, ReadArchiveSignature(handle.get(), key, &record, &detail)) << detail;
  EXPECT_EQ(SigningStatus::kOk, VerifyArchiveItems(handle.get(), record, &detail)) << detail;
  EXPECT_EQ("2.0.1", record.version);
  std::vector<std::string> names;
  for (const SignedItem& item : record.items) names.push_back(item.name);
  // Sorted because the order of the items in the record is not part of what is tested here.
  std::sort(names.begin(), names.end());
  // The manifest is covered by the signature too, so its actions cannot be changed without notice.
  // The signature item does not list itself.
  EXPECT_EQ((std::vector<std::string>{"a.txt", "bin/app", "update.manifest"}), names);
  EXPECT_EQ("add \"a.txt\"\nadd \"bin/app\"\n", ArchiveItem(archive, "update.manifest"));
}

// The whole road: keys, a signed update applied to an installation that
// holds the public key, its version recorded, and the same update refused
// the second time.
TEST(make_update_signing, ASignedUpdateAppliesOnceToASignedInstallation) {
  ScratchDir dir;
  ASSERT_EQ(0, RunMakeUpdate({"keygen", dir.path()}).exit_status);
  WriteFile(dir / "old/a.txt", "one\n");
  WriteFile(dir / "new/a.txt", "two\n");
  const std::string archive = dir / "update.upk";
  ASSERT_EQ(0, RunMakeUpdate({"partial", dir / "old", dir / "new", "--sign", dir / "update-signing.key",
                              "--version", "1.1", archive})
                   .exit_status);
  // The installation starts with the old a.txt and the public key beside it, but without an
  // update-version file.
  WriteFile(dir / "installation/a.txt", "one\n");
  WriteFile(dir / "installation/update-signing.pub", ReadFile(dir / "update-signing.pub"));
  EXPECT_EQ("succeeded\n", Apply(dir, archive, dir / "installation"));
  EXPECT_EQ("two\n", ReadFile(dir / "installation/a.txt"));
  EXPECT_EQ("1.1\n", ReadFile(dir / "installation/update-version"));
  // Apply builds a new update directory, so the refusal rests on what the first run left in the
  // installation, where version 1.1 is now recorded.
  EXPECT_EQ("failed: 17\n", Apply(dir, archive, dir / "installation"));
}

TEST(make_update_signing, SigningOptionsAreChecked) {
  ScratchDir dir;
  ASSERT_EQ(0, RunMakeUpdate({"keygen", dir.path()}).exit_status);
  WriteFile(dir / "new/a.txt", "a\n");
  WriteFile(dir / "not-a-key", "hello\n");
  // The signature item needs this name in the archive, so a tree that holds such a file cannot be
  // signed.
  WriteFile(dir / "taken/update.signature", "a file of that name\n");
  const std::string key = dir / "update-signing.key";
  const std::string archive = dir / "update.upk";
  // Status 2 stands for options that are wrong as written, status 1 for files that fail once they
  // are used. An empty version counts as missing, hence the "go together" message. The public key
  // in place of the secret one is readable but refused as a key, while the missing file is
  // reported as unreadable.
  const struct {
    std::vector<std::string> args;
    int exit_status;
    const char* message;
  } cases[] = {
      {{"full", "--sign", key, dir / "new", archive}, 2, "--sign and --version go together"},
      {{"full", "--version", "1.2", dir / "new", archive}, 2, "--sign and --version go together"},
      {{"full", "--sign", key, "--version", "1.x", dir / "new", archive}, 2, "not a dotted version"},
      {{"full", "--sign", key, "--version", "", dir / "new", archive}, 2, "--sign and --version go together"},
      {{"full", "--sign", dir / "not-a-key", "--version", "1", dir / "new", archive}, 1,
       "not a secret signing key"},
      {{"full", "--sign", dir / "update-signing.pub", "--version", "1", dir / "new", archive}, 1,
       "not a secret signing key"},
      {{"full", "--sign", dir / "missing", "--version", "1", dir / "new", archive}, 1,
       "cannot read the signing key"},
      {{"full", "--sign", key, "--version", "1", dir / "taken", archive}, 1,
       "taken/update.signature: this name is taken by the signed update's signature item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult result = RunMakeUpdate(c.args);
    EXPECT_EQ(c.exit_status, result.exit_status);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    // The cases share one directory, so an archive made by any of them would also fail the cases
    // after it.
    EXPECT_FALSE(Exists(archive));
  }
}

}  // namespace
