// Manifest lines, the paths a manifest can carry, and optional paths.

#include "manifest.h"

#include <gtest/gtest.h>

#include "optional_paths.h"
#include "status.h"

namespace {

TEST(make_update_manifest, LinesUseTheUpdatersSyntax) {
  struct {
    ManifestAction action;
    const char* line;
  } const kCases[] = {
      {{ManifestKind::kAdd, "bin/app", "", ""}, "add \"bin/app\"\n"},
      {{ManifestKind::kAddIf, "opt/a b", "opt", ""}, "add-if \"opt\" \"opt/a b\"\n"},
      {{ManifestKind::kPatch, "lib/x.so", "", "lib/x.so.patch"}, "patch \"lib/x.so.patch\" \"lib/x.so\"\n"},
      {{ManifestKind::kPatchIf, "opt/p", "opt", "opt/p.patch"},
       "patch-if \"opt\" \"opt/p.patch\" \"opt/p\"\n"},
      {{ManifestKind::kRemove, "#old\tname", "", ""}, "remove \"#old\tname\"\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.line, ManifestLine(c.action));
  }
}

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
    if (*c.problem_part == '\0') {
      EXPECT_EQ("", problem);
    } else {
      EXPECT_NE(std::string::npos, problem.find(c.problem_part)) << problem;
    }
  }
}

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
    OptionalPaths optional;
    std::string error;
    EXPECT_EQ(kStatusSyntax, optional.Add(bad, &error)) << bad;
    EXPECT_NE(std::string::npos, error.find("optional path")) << error;
    EXPECT_TRUE(optional.Entries().empty());
  }
}

}  // namespace
