// The manifest tokenizer and the reading of manifest lines into actions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions.h"
#include "manifest_reader.h"
#include "mstrtok.h"
#include "relative_path.h"
#include "status.h"

namespace {

// One line per action: the keyword and its fields, each in brackets.
std::string Describe(const Action* action) {
  // A null field prints as "(null)", because appending a null pointer to a string is undefined.
  // The brackets make a field that is one blank visible as "[ ]".
  auto field = [](const char* text) { return std::string("[").append(text ? text : "(null)") + "]"; };
  // The type with a test path is asked for before the plain one. Were it derived from AddFile and
  // asked for second, it would print as "add" and lose its test path.
  if (auto* a = dynamic_cast<const AddIfFile*>(action)) {
    return "add-if " + field(a->TestPath()) + field(a->Path());
  }
  if (auto* a = dynamic_cast<const AddFile*>(action)) return "add " + field(a->Path());
  if (auto* a = dynamic_cast<const RemoveFile*>(action)) return "remove " + field(a->Path());
  // PatchIfFile has to come before PatchFile: a "patch-if" action is used as a PatchFile too, so
  // the plain cast would match it first.
  if (auto* a = dynamic_cast<const PatchIfFile*>(action)) {
    return "patch-if " + field(a->TestPath()) + field(a->PatchName()) + field(a->Path());
  }
  if (auto* a = dynamic_cast<const PatchFile*>(action)) {
    return "patch " + field(a->PatchName()) + field(a->Path());
  }
  // No expected list contains "?", so an action of a type not handled above fails the comparison.
  return "?";
}

// Status and actions are checked separately, since an error does not empty the list: the actions
// read from earlier lines stay in it.
struct ManifestCase {
  const char* name;
  const char* text;
  int status;
  std::vector<std::string> actions;  // read before the end (or the error)
};

// Several rows follow from the splitting. The keyword takes just one blank with it, and the rest
// is cut at quotes, where the text between two quoted fields is a token too. So "patch", two
// blanks, "p" "a" leaves the tokens blank, p, blank, a: the first is the patch name, the second is
// passed over as separator, the third is the path, which gives [ ][ ]. In "t""a" the two inner
// quotes count as one run, so a is taken for the separator and no path is left.
const ManifestCase kManifestCases[] = {
    {"empty text", "", kStatusOk, {}},
    {"comments only", "# one\n#two\n", kStatusOk, {}},
    {"each keyword",
     "remove \"r\"\nadd \"a\"\nadd-if \"t\" \"a2\"\npatch \"p\" \"f\"\n"
     "patch-if \"t2\" \"p2\" \"f2\"\n",
     kStatusOk,
     {"remove [r]", "add [a]", "add-if [t][a2]", "patch [p][f]", "patch-if [t2][p2][f2]"}},
    {"CR LF ends and blank lines", "\r\nadd \"x\"\r\n\r\n\r\nremove \"y\"\r\n", kStatusOk,
     {"add [x]", "remove [y]"}},
    {"CR ends", "add \"x\"\rremove \"y\"\r", kStatusOk, {"add [x]", "remove [y]"}},
    {"no line end at the end", "add \"x\"", kStatusOk, {"add [x]"}},
    {"tab after the keyword", "remove\t\"x\"\n", kStatusOk, {"remove [x]"}},
    {"unquoted lone field keeps its blanks", "remove a b c\n", kStatusOk, {"remove [a b c]"}},
    {"second blank becomes the first field", "remove  \"a\"\n", kStatusOk, {"remove [ ]"}},
    {"second blank shifts the patch fields", "patch  \"p\" \"a\"\n", kStatusOk,
     {"patch [ ][ ]"}},
    {"text after the last field is ignored", "add \"x\" trailing words\n", kStatusOk,
     {"add [x]"}},
    {"subdirectories and dots inside names", "add \"a/b..c/.d/./e\"\n", kStatusOk,
     {"add [a/b..c/.d/./e]"}},
    {"blank then # is not a comment", "add \"x\"\n #c\n", kStatusSyntax, {"add [x]"}},
    {"line of blanks", "add \"x\"\n \t \n", kStatusSyntax, {"add [x]"}},
    {"capitalised keyword", "Add \"x\"\n", kStatusSyntax, {}},
    {"unknown keyword", "rename \"x\"\n", kStatusSyntax, {}},
    {"keyword alone", "remove\n", kStatusSyntax, {}},
    {"keyword and a blank", "remove \n", kStatusSyntax, {}},
    {"only quotes", "add \"\"\n", kStatusSyntax, {}},
    {"add-if without its path", "add-if \"t\"\n", kStatusSyntax, {}},
    {"add-if without separator", "add-if \"t\"\"a\"\n", kStatusSyntax, {}},
    {"adjacent patch fields", "patch \"p\"\"a\"\n", kStatusSyntax, {}},
    {"patch-if short", "patch-if \"t\" \"p\"\n", kStatusSyntax, {}},
    {"reading stops at the error", "add \"a\"\nAdd \"b\"\nadd \"c\"\n", kStatusSyntax,
     {"add [a]"}},
    // Paths that would leave the installation root.
    {"absolute remove", "remove \"/etc/passwd\"\n", kStatusSyntax, {}},
    {"absolute add", "add \"/tmp/x\"\n", kStatusSyntax, {}},
    {"parent add", "add \"../x\"\n", kStatusSyntax, {}},
    {"parent inside add", "add \"a/../../x\"\n", kStatusSyntax, {}},
    {"parent at the end", "remove \"a/..\"\n", kStatusSyntax, {}},
    {"absolute add-if test path", "add-if \"/etc/passwd\" \"a\"\n", kStatusSyntax, {}},
    {"parent add-if path", "add-if \"t\" \"../a\"\n", kStatusSyntax, {}},
    {"absolute patch path", "patch \"p\" \"/a\"\n", kStatusSyntax, {}},
    {"parent patch-if test path", "patch-if \"../t\" \"p\" \"a\"\n", kStatusSyntax, {}},
    {"parent patch-if path", "patch-if \"t\" \"p\" \"x/../../a\"\n", kStatusSyntax, {}},
    {"unsafe line after good ones", "add \"a\"\nremove \"/b\"\n", kStatusSyntax, {"add [a]"}},
};

// Every row runs even if an earlier one fails, which is why each check names its case.
TEST(updater_manifest, ReadManifestCases) {
  for (const ManifestCase& c : kManifestCases) {
    // ReadManifest takes writable text, so each literal is copied first. The copy has to outlive
    // the reading of the list below.
    std::string text = c.text;
    ActionList list;
    EXPECT_EQ(ReadManifest(text.data(), &list), c.status) << c.name;
    std::vector<std::string> actions;
    // Walking the links checks the order of the actions, and Count() below must agree with the
    // length of that chain.
    for (Action* a = list.First(); a; a = a->mNext) actions.push_back(Describe(a));
    EXPECT_EQ(actions, c.actions) << c.name;
    EXPECT_EQ(list.Count(), static_cast<int>(c.actions.size())) << c.name;
  }
}

// The limit holds for the path an action changes, in each of its positions, and not for a test
// path or the name of a patch item.
TEST(updater_manifest, PathsWhoseBackupNameWouldBeCutAreRefused) {
  // Backup names are cut at 1023 bytes: a changed path may have 1012.
  const std::string fits(1012, 'f');
  // 1012 bytes leave 11 for what the backup name adds, 1023 in all. With 1013 the name would need
  // 1024 and lose its last byte.
  const std::string tooLong(1013, 'f');
  const struct {
    const char* name;
    std::string text;
    int status;
  } cases[] = {
      {"remove, fits", "remove \"" + fits + "\"\n", kStatusOk},
      {"remove, too long", "remove \"" + tooLong + "\"\n", kStatusSyntax},
      {"add, too long", "add \"" + tooLong + "\"\n", kStatusSyntax},
      {"add-if, path too long", "add-if \"t\" \"" + tooLong + "\"\n", kStatusSyntax},
      {"patch, path too long", "patch \"p\" \"" + tooLong + "\"\n", kStatusSyntax},
      {"patch-if, path too long", "patch-if \"t\" \"p\" \"" + tooLong + "\"\n", kStatusSyntax},
      // Nothing is backed up under these names.
      {"add-if, long test path", "add-if \"" + tooLong + "\" \"a\"\n", kStatusOk},
      {"patch-if, long test path", "patch-if \"" + tooLong + "\" \"p\" \"a\"\n", kStatusOk},
      {"patch, long item name", "patch \"" + tooLong + "\" \"a\"\n", kStatusOk},
  };
  // Each text is a single line, so a refused one must leave the list empty: the action that failed
  // to parse is not kept.
  for (const auto& c : cases) {
    std::string text = c.text;
    ActionList list;
    EXPECT_EQ(ReadManifest(text.data(), &list), c.status) << c.name;
    EXPECT_EQ(list.Count(), c.status == kStatusOk ? 1 : 0) << c.name;
  }
}

// The expected answer is about the text of the path alone. None of these paths is created on disk.
struct PathCase {
  const char* path;
  bool safe;
};

// Only a whole component equal to ".." is refused, so "..a", "a.." and "..." pass. Nothing is
// resolved first: "a/../b" would end inside the root and is refused all the same, and the empty
// component in "a//../b" does not hide the ".." after it.
const PathCase kPathCases[] = {
    {"a", true},        {"a/b/c", true},  {"..a", true},  {"a..", true},
    {"./a", true},      {"a/./b", true},  {"...", true},  {"", false},
    {"/", false},       {"/a", false},    {"..", false},  {"../a", false},
    {"a/../b", false},  {"a/..", false},  {"a//../b", false},
};

// The path is quoted in the message so that the empty one can be seen when it fails.
TEST(updater_manifest, SafePathCases) {
  for (const PathCase& c : kPathCases) {
    EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << "\"" << c.path << "\"";
  }
}

// The tokens are those of repeated calls with the same delimiters until null is returned.
struct MstrtokCase {
  const char* name;
  const char* text;
  const char* delimiters;
  std::vector<std::string> tokens;
};

// Runs of delimiters count as one and yield no empty tokens, but the blank between two quoted
// fields is a token of its own. With an empty set nothing can end a token, so the whole text is
// one.
const MstrtokCase kMstrtokCases[] = {
    {"lines", "a\nb\r\nc", kNL, {"a", "b", "c"}},
    {"empty lines vanish", "\n\r\n\ra\n\n", kNL, {"a"}},
    {"quoted fields and separators", "\"x y\" \"z\"", kQuote, {"x y", " ", "z"}},
    {"runs of quotes", "\"\"\"a\"\"\"", kQuote, {"a"}},
    {"blank and tab", " a\tb  c", kWhitespace, {"a", "b", "c"}},
    {"empty set", "a b", "", {"a b"}},
    {"only delimiters", "\"\"\"", kQuote, {}},
};

TEST(updater_manifest, MstrtokCases) {
  for (const MstrtokCase& c : kMstrtokCases) {
    std::string text = c.text;
    // The position carries the state from call to call. After a token that ends with the text,
    // such as "c" in the first row, it is null, so the next call has to accept a null position and
    // return null to end the loop.
    char* position = text.data();
    std::vector<std::string> tokens;
    while (char* token = mstrtok(c.delimiters, &position)) tokens.push_back(token);
    EXPECT_EQ(tokens, c.tokens) << c.name;
  }
}

// The parsers go on from the position after the keyword, so its exact value matters: one delimiter
// too many taken here would change which fields they see.
TEST(updater_manifest, MstrtokPositions) {
  char text[] = "add \"x\"";
  char* position = text;
  EXPECT_STREQ(mstrtok(kWhitespace, &position), "add");
  // The keyword fills offsets 0 to 2 and the blank is at 3, so offset 4 is the opening quote, left
  // for the next call.
  EXPECT_EQ(position, text + 4) << "one delimiter consumed";
  char* rest = position;
  EXPECT_STREQ(mstrtok(kQuote, &position), "x");
  // Opening quote, x and closing quote make three bytes. The closing quote is consumed, so the
  // position is at the terminating zero and not null.
  EXPECT_EQ(position, rest + 3);
  EXPECT_EQ(*position, '\0');
  char* atEnd = position;
  EXPECT_EQ(mstrtok(kQuote, &position), nullptr);
  EXPECT_EQ(position, atEnd) << "at the end the position is left alone";

  // No delimiter follows this token, so the position becomes null. That is how a keyword alone
  // differs from a keyword and a blank, where the position would be at an empty rest.
  char keywordOnly[] = "remove";
  position = keywordOnly;
  EXPECT_STREQ(mstrtok(kWhitespace, &position), "remove");
  EXPECT_EQ(position, nullptr) << "no argument text";
  EXPECT_EQ(mstrtok(kQuote, &position), nullptr);

  char trailing[] = "a  ";
  // Starting at offset 1 leaves two blanks and no token. They are skipped even though null is
  // returned, up to the zero at offset 3.
  position = trailing + 1;
  EXPECT_EQ(mstrtok(kWhitespace, &position), nullptr);
  EXPECT_EQ(position, trailing + 3) << "only delimiters: moved to the end";
}

}  // namespace
