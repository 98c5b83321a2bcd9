// Acceptance: updates made by make-update, applied by the updater to an
// installation, give exactly the new tree, byte for byte and mode for mode.
// As root, the updater runs as the user nobody on a tree nobody owns, so
// that read-only files are handled as for a real user.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "binary_like.h"
#include "update_test_helpers.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Inserts `count` filler bytes at `at`, which moves everything behind them to a higher offset
// without changing it. With (40000, 7) the old byte 40000 ends up at 40007, so the patch maker has
// to find content that is no longer at its old position.
Bytes Shifted(Bytes bytes, size_t at, size_t count) {
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), count, 0xcc);
  return bytes;
}

// One file of a release; the path is relative to the root that MakeTree is given.
struct TreeFile {
  const char* path;
  Bytes bytes;
  mode_t mode;
};

// Two releases of an installation: every kind of change an update carries.
std::vector<TreeFile> OldRelease() {
  // Three of these paths are absent from NewRelease: data/gone.txt, old-only/a.txt and
  // old-only/b.txt. The partial test counts exactly that many remove lines, so a path added to or
  // dropped from just one of the two lists may change its expectations.
  return {
      {"bin/app", MakeBinaryLike(101, 160000, {}), 0755},
      {"bin/helper", MakeBinaryLike(102, 80000, {}), 0755},
      {"lib/libcore.so", MakeBinaryLike(103, 120000, {}), 0644},
      {"data/readme.txt", Text("Read me.\nVersion 1.\n"), 0644},
      {"data/empty", Bytes(), 0644},
      {"data/was-empty", Bytes(), 0644},
      {"data/now-empty", Text("content that goes away\n"), 0644},
      {"data/ro.dat", MakeBinaryLike(104, 50000, {}), 0444},
      {"data/ro-same", Text("read-only and unchanged\n"), 0444},
      {"data/ro-replaced", Text("read-only, version 1\n"), 0444},
      {"data/gone.txt", Text("removed in the new release\n"), 0644},
      {"old-only/a.txt", Text("a\n"), 0644},
      {"old-only/b.txt", Text("b\n"), 0600},
      {"data/mode.sh", Text("#!/bin/sh\necho hi\n"), 0644},
      {"data/private", Text("unchanged secret\n"), 0600},
      {"data/secret", Text("secret 1\n"), 0600},
      {"data/random.bin", MakeRandomBytes(105, 20000), 0644},
      {"data/with space & #hash.txt", Text("odd name 1\n"), 0644},
      {"opt/plugin.so", MakeBinaryLike(106, 60000, {}), 0755},
  };
}

std::vector<TreeFile> NewRelease() {
  // Binaries that should be patched repeat the first argument they have in OldRelease and differ
  // only by edits or a shift. data/random.bin uses 107 in place of 105, so old and new share no
  // planned content. data/mode.sh keeps its bytes and changes only its mode.
  return {
      {"bin/app", MakeBinaryLike(101, 160000, MakeScatteredEdits(201, 10)), 0755},
      {"bin/helper", Shifted(MakeBinaryLike(102, 80000, {}), 40000, 7), 0755},
      {"lib/libcore.so", MakeBinaryLike(103, 120000, {{0.3, 0, 5}, {0.7, 0, 9}}), 0644},
      {"data/readme.txt", Text("Read me.\nVersion 2.\n"), 0644},
      {"data/empty", Bytes(), 0644},
      {"data/was-empty", Text("now with content\n"), 0644},
      {"data/now-empty", Bytes(), 0644},
      {"data/ro.dat", MakeBinaryLike(104, 50000, MakeScatteredEdits(202, 2)), 0444},
      {"data/ro-same", Text("read-only and unchanged\n"), 0444},
      {"data/ro-replaced", Text("read-only, version 2\n"), 0444},
      {"data/mode.sh", Text("#!/bin/sh\necho hi\n"), 0755},
      {"data/private", Text("unchanged secret\n"), 0600},
      {"data/secret", Text("secret 2\n"), 0600},
      {"data/random.bin", MakeRandomBytes(107, 20000), 0644},
      {"data/with space & #hash.txt", Text("odd name 2\n"), 0644},
      {"new/deep/dir/tree/file.bin", MakeBinaryLike(108, 30000, {}), 0755},
      {"new/deep/empty.txt", Bytes(), 0644},
      {"new/read-only.txt", Text("new and read-only\n"), 0444},
      {"opt/plugin.so", MakeBinaryLike(106, 60000, MakeScatteredEdits(203, 3)), 0755},
      {"opt/new-part.dat", Text("a new file of the optional part\n"), 0644},
  };
}

void MakeTree(const std::string& root, const std::vector<TreeFile>& files) {
  // mkdir fails on an existing folder, so each root must be new. A failed ASSERT leaves only this
  // function; the calling test is marked as failed but runs on.
  ASSERT_EQ(0, mkdir(root.c_str(), 0755));
  for (const TreeFile& file : files) {
    ASSERT_TRUE(WriteFile(root + "/" + file.path, file.bytes, file.mode)) << file.path;
  }
}

// Puts the archive into a fresh update directory and runs the updater there
// on the installation; returns "update.status".
std::string ApplyUpdate(const ScratchDir& dir, const std::string& archive,
                        const std::string& installation) {
  // The name is fixed and mkdir refuses an existing folder, so a ScratchDir serves for one call
  // only.
  const std::string update_dir = dir / "update-dir";
  EXPECT_EQ(0, mkdir(update_dir.c_str(), 0755));
  EXPECT_TRUE(WriteFile(update_dir + "/update.upk", ReadBytes(archive)));
  // Both trees change hands before the run: the updater writes its status and log into the update
  // directory and its changes into the installation.
  EXPECT_TRUE(GiveToNobody(update_dir));
  EXPECT_TRUE(GiveToNobody(installation));
  RunOptions options;
  // The installation is not on the command line; the updater is told of it only by its working
  // directory.
  options.cwd = installation;
  options.env = {"DISPLAY", "WAYLAND_DISPLAY"};  // no window
  RunResult result = RunProgramAsNobody({UPDATER_PATH, update_dir}, options);
  EXPECT_EQ(0, result.exit_status) << result.err;
  const std::string status = ReadFile(update_dir + "/update.status");
  // The log lies in the scratch directory, so it is copied into the test's output while it can
  // still be read.
  if (status != "succeeded\n") ADD_FAILURE() << "update.log:\n" << ReadFile(update_dir + "/update.log");
  return status;
}

// Counts the lines that begin with `prefix`. The quote in a prefix such as patch " keeps patch-if
// lines out of the count.
size_t CountLines(const std::string& text, const std::string& prefix) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, prefix.size(), prefix) == 0) count++;
    // Without this a last line that has no LF would never end the loop: npos + 1 wraps to 0, and
    // the search would start again at the top.
    if (text.find('\n', at) == std::string::npos) break;
  }
  return count;
}

TEST(make_update_acceptance, PartialUpdateTurnsTheOldTreeIntoTheNewOne) {
  ScratchDir dir;
  MakeTree(dir / "old", OldRelease());
  MakeTree(dir / "new", NewRelease());
  const std::string archive = dir / "update.upk";
  RunResult made = RunMakeUpdate({"partial", dir / "old", dir / "new", archive});
  ASSERT_EQ(0, made.exit_status) << made.err;
  const std::string manifest = ArchiveItem(archive, "update.manifest");
  // Only lower bounds, because the compressed sizes decide between patch and add. Five files are
  // edited binaries: bin/app, bin/helper, lib/libcore.so, data/ro.dat and opt/plugin.so.
  EXPECT_GE(CountLines(manifest, "patch \""), 4u) << manifest;
  EXPECT_GE(CountLines(manifest, "add \""), 4u) << manifest;
  EXPECT_EQ(3u, CountLines(manifest, "remove \"")) << manifest;

  // The update is applied to a copy, under a name other than those of the trees the archive was
  // made from.
  ASSERT_TRUE(CopyTree(dir / "old", dir / "installed"));
  EXPECT_EQ("succeeded\n", ApplyUpdate(dir, archive, dir / "installed"));
  EXPECT_EQ("", CompareTrees(dir / "new", dir / "installed"));
}

TEST(make_update_acceptance, FullUpdateFillsAnEmptyTree) {
  ScratchDir dir;
  MakeTree(dir / "new", NewRelease());
  const std::string archive = dir / "update.upk";
  RunResult made = RunMakeUpdate({"full", dir / "new", archive});
  ASSERT_EQ(0, made.exit_status) << made.err;
  // The installation must exist although it holds nothing, since the updater is started inside it.
  ASSERT_EQ(0, mkdir((dir / "installed").c_str(), 0755));
  EXPECT_EQ("succeeded\n", ApplyUpdate(dir, archive, dir / "installed"));
  EXPECT_EQ("", CompareTrees(dir / "new", dir / "installed"));
}

// With the optional part listed, installations that have it get it updated
// and those without it stay without it.
TEST(make_update_acceptance, OptionalPartFollowsTheInstallation) {
  ScratchDir dir;
  MakeTree(dir / "old", OldRelease());
  MakeTree(dir / "new", NewRelease());
  const std::string archive = dir / "update.upk";
  RunResult made = RunMakeUpdate({"--optional", "opt", "partial", dir / "old", dir / "new", archive});
  ASSERT_EQ(0, made.exit_status) << made.err;
  const std::string manifest = ArchiveItem(archive, "update.manifest");
  // The test path is the listed directory, not the file: opt/plugin.so gives the patch-if line and
  // opt/new-part.dat the add-if line.
  EXPECT_EQ(1u, CountLines(manifest, "patch-if \"opt\" ")) << manifest;
  EXPECT_EQ(1u, CountLines(manifest, "add-if \"opt\" ")) << manifest;

  {
    // Each run has a scratch directory of its own, because ApplyUpdate makes "update-dir" inside
    // it; the archive is the same for both.
    ScratchDir run;
    ASSERT_TRUE(CopyTree(dir / "old", run / "installed"));
    EXPECT_EQ("succeeded\n", ApplyUpdate(run, archive, run / "installed"));
    EXPECT_EQ("", CompareTrees(dir / "new", run / "installed"));
  }
  {
    ScratchDir run;
    ASSERT_TRUE(CopyTree(dir / "old", run / "installed"));
    // opt is taken out of the installation and out of the expected tree. The comparison then fails
    // if the updater brings back opt/plugin.so or creates opt/new-part.dat, while the rest must
    // still reach the new release.
    ASSERT_TRUE(RemoveTree(run / "installed/opt"));
    ASSERT_TRUE(CopyTree(dir / "new", run / "expected"));
    ASSERT_TRUE(RemoveTree(run / "expected/opt"));
    EXPECT_EQ("succeeded\n", ApplyUpdate(run, archive, run / "installed"));
    EXPECT_EQ("", CompareTrees(run / "expected", run / "installed"));
  }
}

// The demo of samples/: make-update, upk and the updater together.
TEST(make_update_acceptance, SampleDemoUpdatesTheOldTreeIntoTheNewOne) {
  const std::string bin = UPDATER_PATH;
  // The script's one argument is the folder of the updater binary, cut from its path at the last
  // slash.
  RunResult result =
      RunProgram({"/bin/bash", SAMPLE_DEMO_SCRIPT, bin.substr(0, bin.rfind('/'))});
  EXPECT_EQ(0, result.exit_status) << result.out << result.err;
  std::vector<std::string> lines;
  // Splits the output at LF. A final LF adds no empty entry, so lines.back() below is the last
  // line printed; a last line without LF is kept as well, since substr clamps the length.
  for (size_t at = 0; at < result.out.size();) {
    const size_t end = result.out.find('\n', at);
    lines.push_back(result.out.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Compares whole lines, so "succeeded" is not satisfied by a longer line that merely contains
  // the word.
  auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("== update.status")) << result.out;
  EXPECT_TRUE(has("succeeded")) << result.out;
  EXPECT_TRUE(has("remove \"obsolete.txt\"")) << result.out;
  EXPECT_TRUE(has("EXECUTE REMOVE obsolete.txt")) << result.out;
  EXPECT_TRUE(has("calling QuitProgressUI")) << result.out;
  // back() on an empty vector is undefined, so the test has to stop here when the script printed
  // nothing.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("the updated tree equals the new tree", lines.back());
}

}  // namespace
