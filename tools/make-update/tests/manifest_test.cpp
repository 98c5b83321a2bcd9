// Manifest lines, the paths a manifest can carry, and optional paths.

#include "manifest.h"

#include <gtest/gtest.h>

#include <vector>

#include "actions.h"
#include "manifest_reader.h"
#include "status.h"
#include "update_maker/optional_paths.h"

namespace {

// The path an action is about is the first string of a ManifestAction, yet it is written last in
// the add-if, patch and patch-if lines, after the test path and the patch item. A link line keeps
// the path first and puts the target after it. The remove case also shows that a leading # and a
// tab go out as they are, without escapes.
TEST(make_update_manifest, LinesUseTheUpdatersSyntax) {
  struct {
    ManifestAction action;
    const char* line;
  } const kCases[] = {
      {{ManifestKind::kAdd, "bin/app", "", "", ""}, "add \"bin/app\"\n"},
      {{ManifestKind::kAddIf, "opt/a b", "opt", "", ""}, "add-if \"opt\" \"opt/a b\"\n"},
      {{ManifestKind::kPatch, "lib/x.so", "", "lib/x.so.patch", ""},
       "patch \"lib/x.so.patch\" \"lib/x.so\"\n"},
      {{ManifestKind::kPatchIf, "opt/p", "opt", "opt/p.patch", ""},
       "patch-if \"opt\" \"opt/p.patch\" \"opt/p\"\n"},
      {{ManifestKind::kRemove, "#old\tname", "", "", ""}, "remove \"#old\tname\"\n"},
      {{ManifestKind::kLink, "lib/libfoo.so.1", "", "", "libfoo.so.1.2"},
       "link \"lib/libfoo.so.1\" \"libfoo.so.1.2\"\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.line, ManifestLine(c.action));
  }
}

// The length limit is inclusive: kMaxManifestPathLength bytes pass and one more is too long. The
// backup suffix counts only at the end of a path component, so lib.vnt-backup/x.so is refused
// while a/x.vnt-backup.d/b passes. In the same way a component is refused for being exactly one or
// two dots, not for starting with them.
TEST(make_update_manifest, PathsTheManifestCannotCarryAreNamed) {
  struct {
    std::string path;
    const char* problem_part;  // "" when the path is fine
  } const kCases[] = {
      {"bin/app", ""},
      {"with space/and\ttab", ""},
      {"#hash", ""},
      {"a/.hidden", ""},
      {"...", ""},
      {std::string(kMaxManifestPathLength, 'x'), ""},
      {"", "empty"},
      {"say\"hi", "double quote"},
      {"two\nlines", "line break"},
      {"cr\rname", "line break"},
      {std::string("nul\0byte", 8), "NUL"},
      {"/abs/path", "absolute"},
      {"a/../b", "\"..\""},
      {"..", "\"..\""},
      {"./a", "\".\""},
      {"a//b", "empty"},
      {"a/", "empty"},
      {"lib/x.so.vnt-backup", "backups"},
      {"lib.vnt-backup/x.so", "backups"},
      {"a/.vnt-backup/b", "backups"},
      {"a/x.vnt-backup.d/b", ""},
      {std::string(kMaxManifestPathLength + 1, 'x'), "too long"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    const std::string problem = ManifestPathProblem(c.path);
    // The empty expectation needs a branch of its own: find("") succeeds at position 0 of every
    // string, so the check below would accept whatever problem was reported.
    if (*c.problem_part == '\0') {
      EXPECT_EQ("", problem);
    } else {
      EXPECT_NE(std::string::npos, problem.find(c.problem_part)) << problem;
    }
  }
}

// Every path that a manifest can carry comes back unchanged, in every kind
// of line, when the updater reads the manifest.
TEST(make_update_manifest, TheUpdaterReadsTheLinesBack) {
  const std::string kPaths[] = {
      "bin/app",         "with space/and\ttab", "#hash",   " leading space", "trailing space ",
      "a/.hidden",       "...",                "x'y`z;&", "\xC3\xA9t\xC3\xA9",
      std::string(kMaxManifestPathLength, 'x'),
  };
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(::testing::PrintToString(path));
    ASSERT_EQ("", ManifestPathProblem(path));
    // Only the path itself goes through ManifestPathProblem. For the longest path the item name is
    // 6 bytes and the test path 2 bytes over kMaxManifestPathLength, and the reader has to accept
    // these too.
    const std::string item = path + ".patch";
    const std::vector<ManifestAction> actions = {
        {ManifestKind::kAdd, path, "", "", ""},         {ManifestKind::kAddIf, path, "t/" + path, "", ""},
        {ManifestKind::kPatch, path, "", item, ""},     {ManifestKind::kPatchIf, path, "t/" + path, item, ""},
        {ManifestKind::kRemove, path, "", "", ""},
    };
    std::string text = ManifestText(actions);
    // ReadManifest takes a plain char pointer without a length, so the copy needs its own
    // terminating NUL, which the range of a std::string leaves out.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');
    ActionList list;
    ASSERT_EQ(kStatusOk, ReadManifest(writable.data(), &list));
    // This has to be a fatal assertion, since the steps below follow mNext four times without
    // testing for null.
    ASSERT_EQ(5, list.Count());

    Action* action = list.First();
    auto* add = dynamic_cast<AddFile*>(action);
    // A cast to a base class also succeeds for an object of a derived one, so the second cast
    // makes sure that a plain add did not come back as the conditional form. The patch below gets
    // the same check.
    ASSERT_TRUE(add && !dynamic_cast<AddIfFile*>(action));
    EXPECT_EQ(path, add->Path());

    action = action->mNext;
    auto* add_if = dynamic_cast<AddIfFile*>(action);
    ASSERT_TRUE(add_if);
    EXPECT_EQ("t/" + path, add_if->TestPath());
    EXPECT_EQ(path, add_if->Path());

    action = action->mNext;
    auto* patch = dynamic_cast<PatchFile*>(action);
    ASSERT_TRUE(patch && !dynamic_cast<PatchIfFile*>(action));
    EXPECT_EQ(item, patch->PatchName());
    EXPECT_EQ(path, patch->Path());

    action = action->mNext;
    auto* patch_if = dynamic_cast<PatchIfFile*>(action);
    ASSERT_TRUE(patch_if);
    EXPECT_EQ("t/" + path, patch_if->TestPath());
    EXPECT_EQ(item, patch_if->PatchName());
    EXPECT_EQ(path, patch_if->Path());

    auto* remove = dynamic_cast<RemoveFile*>(action->mNext);
    ASSERT_TRUE(remove);
    EXPECT_EQ(path, remove->Path());
  }
}

// An entry covers its own path and what lies below it, in whole components: plugins covers
// plugins/a.so but not plugins-old/a.so. Where two entries cover a path the longer one wins, and
// the trailing slash of "plugins/" is dropped from the result. An empty result means that the path
// is not optional.
TEST(make_update_optional, TheClosestEntryIsTheTestPath) {
  OptionalPaths optional;
  std::string error;
  ASSERT_EQ(kStatusOk, optional.Add("plugins/", &error));
  ASSERT_EQ(kStatusOk, optional.Add("plugins/extra", &error));
  ASSERT_EQ(kStatusOk, optional.Add("docs/manual.pdf", &error));
  struct {
    const char* path;
    const char* test_path;
  } const kCases[] = {
      {"plugins/a.so", "plugins"},
      {"plugins/extra/b.so", "plugins/extra"},
      {"plugins/extra", "plugins/extra"},
      {"plugins-old/a.so", ""},
      {"docs/manual.pdf", "docs/manual.pdf"},
      {"docs/other.pdf", ""},
      {"bin/app", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.test_path, optional.TestPathFor(c.path)) << c.path;
  }
}

TEST(make_update_optional, RefusesPathsTheManifestCannotCarry) {
  for (const char* bad : {"../x", "/abs", "a\"b", "a/./b", ""}) {
    // A fresh object for each input lets the last check show that the refused path itself left no
    // entry behind.
    OptionalPaths optional;
    std::string error;
    EXPECT_EQ(kStatusSyntax, optional.Add(bad, &error)) << bad;
    EXPECT_NE(std::string::npos, error.find("optional path")) << error;
    EXPECT_TRUE(optional.Entries().empty());
  }
}

}  // namespace
