// The strings file reader and its tokenizers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "status.h"
#include "strings_file.h"
#include "test_support.h"

namespace {

// A null title or info is not compared, whatever the status, while "" demands an empty string. The
// rows that expect a failure leave both null.
struct StringsCase {
  const char* name;
  Bytes content;
  int status;
  const char* title;  // expected when status is 0 (or checked when non-null)
  const char* info;
};

// Has to stay above kStringsCases: objects at namespace scope are initialized in the order a file
// defines them, and one row there joins this string into its content.
const std::string kLong250(250, 'x');

// Both labels are required, so a line that must not count shows up as kStatusSyntax. In the row
// with "Title =t" the key keeps its blank, so Title stays missing although Info is there. An empty
// file expects kStatusRead, but blank lines alone expect kStatusSyntax. The row with the long
// value leaves title null because the exact cut has its own test.
const StringsCase kStringsCases[] = {
    {"both labels", "[Strings]\nTitle=Updating\nInfo=Please wait\n", kStatusOk, "Updating",
     "Please wait"},
    {"no Info", "[Strings]\nTitle=Updating\n", kStatusSyntax, nullptr, nullptr},
    {"no Title", "[Strings]\nInfo=x\n", kStatusSyntax, nullptr, nullptr},
    {"empty file", "", kStatusRead, nullptr, nullptr},
    {"empty Title counts as found", "[Strings]\nTitle=\nInfo=i\n", kStatusOk, "", "i"},
    {"long value is cut at 199 bytes", "[Strings]\nTitle=" + kLong250 + "\nInfo=i\n", kStatusOk,
     nullptr, "i"},
    {"value keeps later equals signs", "[Strings]\nTitle=a=b=c\nInfo= x = y \n", kStatusOk,
     "a=b=c", " x = y "},
    {"header followed by a word closes the section", "[Strings] extra\nTitle=t\nInfo=i\n",
     kStatusSyntax, nullptr, nullptr},
    {"header followed by blanks opens", "[Strings]  \t\nTitle=t\nInfo=i\n", kStatusOk, "t", "i"},
    {"header without closing bracket opens", "[Strings\nTitle=t\nInfo=i\n", kStatusOk, "t", "i"},
    {"header with blanks inside does not open", "[ Strings ]\nTitle=t\nInfo=i\n", kStatusSyntax,
     nullptr, nullptr},
    {"header is case-sensitive", "[strings]\nTitle=t\nInfo=i\n", kStatusSyntax, nullptr, nullptr},
    {"keys under another header are ignored", "[Other]\nTitle=t\nInfo=i\n", kStatusSyntax,
     nullptr, nullptr},
    {"keys before any header are ignored", "Title=t\nInfo=i\n[Strings]\n", kStatusSyntax,
     nullptr, nullptr},
    {"another header closes the section", "[Strings]\nTitle=t\n[Other]\nInfo=i\n",
     kStatusSyntax, nullptr, nullptr},
    {"reopened section counts", "[Strings]\nTitle=t\n[Other]\n[Strings]\nInfo=i\n", kStatusOk,
     "t", "i"},
    {"bare word Title is ignored", "[Strings]\nTitle\nInfo=i\n", kStatusSyntax, nullptr,
     nullptr},
    {"blank before the equals sign is another key", "[Strings]\nTitle =t\nInfo=i\n",
     kStatusSyntax, nullptr, nullptr},
    {"keys are case-sensitive", "[Strings]\ntitle=t\nInfo=i\n", kStatusSyntax, nullptr, nullptr},
    {"comments with # and ;", "[Strings]\n#Title=no\n;Info=no\nTitle=t\nInfo=i\n", kStatusOk,
     "t", "i"},
    {"indented comment is not a comment", "[Strings]\n  #Title=x\nTitle=t\nInfo=i\n", kStatusOk,
     "t", "i"},
    {"leading blanks of a key line are ignored", "[Strings]\n  Title=t\n\tInfo=i\n", kStatusOk,
     "t", "i"},
    {"CR LF line ends carry no CR", "[Strings]\r\nTitle=t\r\n\r\nInfo=i\r\n", kStatusOk, "t",
     "i"},
    {"later key replaces the earlier value", "[Strings]\nTitle=a\nTitle=b\nInfo=i\n", kStatusOk,
     "b", "i"},
    {"empty key is skipped", "[Strings]\n=Title\nInfo=i\n", kStatusSyntax, nullptr, nullptr},
    {"blank lines only", "\n \t \n\r\n", kStatusSyntax, nullptr, nullptr},
    {"no line end at the end", "[Strings]\nTitle=t\nInfo=i", kStatusOk, "t", "i"},
    {"UTF-8 bytes unchanged", "[Strings]\nTitle=Mise \xC3\xA0 jour\nInfo=\xE2\x80\xA6\n",
     kStatusOk, "Mise \xC3\xA0 jour", "\xE2\x80\xA6"},
};

TEST(updater_strings_file, ReadStringsCases) {
  ScratchDir dir;
  for (const StringsCase& c : kStringsCases) {
    std::string path = dir.Write("updater.ini", c.content);
    StringTable table;
    // Cleared for each row, so that text left in this memory by the row before cannot pass for a
    // value read now.
    memset(&table, 0, sizeof(table));
    EXPECT_EQ(ReadStrings(path.c_str(), &table), c.status) << c.name;
    if (c.title) {
      EXPECT_STREQ(table.title, c.title) << c.name;
    }
    if (c.info) {
      EXPECT_STREQ(table.info, c.info) << c.name;
    }
  }
}

TEST(updater_strings_file, LongValueKeepsItsFirst199Bytes) {
  ScratchDir dir;
  std::string path = dir.Write("updater.ini", "[Strings]\nTitle=" + kLong250 + "\nInfo=i\n");
  StringTable table;
  // Not zero, so that the terminator has to come from ReadStrings: without one, 'z' bytes would
  // follow the 199 'x' and the comparison would fail.
  memset(&table, 'z', sizeof(table));
  ASSERT_EQ(ReadStrings(path.c_str(), &table), kStatusOk);
  EXPECT_EQ(std::string(table.title), std::string(199, 'x'));
}

TEST(updater_strings_file, MissingFileGivesReadError) {
  ScratchDir dir;
  StringTable table;
  EXPECT_EQ(ReadStrings(dir.File("absent.ini").c_str(), &table), kStatusRead);
  // On Linux a directory can be opened for reading but not read, so this is another failure than
  // an absent name.
  EXPECT_EQ(ReadStrings(dir.path().c_str(), &table), kStatusRead) << "a directory";
}

struct StrtokCase {
  const char* name;
  const char* text;
  const char* delimiters;
  std::vector<std::string> tokens;
};

// A run of delimiters separates only once: "a b  c" gives three tokens, with no empty one between
// the two blanks. With an empty set nothing ends a token, so the blanks stay in it.
const StrtokCase kStrtokCases[] = {
    {"plain", "a b  c", " ", {"a", "b", "c"}},
    {"leading and trailing delimiters", "  a  ", " ", {"a"}},
    {"only delimiters", "   ", " ", {}},
    {"empty text", "", " ", {}},
    {"two delimiter kinds", "a\r\n\r\nb\rc\n", "\r\n", {"a", "b", "c"}},
    {"empty set keeps the whole text", " a b ", "", {" a b "}},
};

TEST(updater_strings_file, NsStrtokCases) {
  for (const StrtokCase& c : kStrtokCases) {
    // NS_strtok takes a char**, so the constant text is copied into a writable buffer.
    std::string text = c.text;
    char* position = text.data();
    // The loop below ends at the first null token, so a row without tokens expects null from the
    // first call.
    std::vector<std::string> tokens;
    while (char* token = NS_strtok(c.delimiters, &position)) tokens.push_back(token);
    EXPECT_EQ(tokens, c.tokens) << c.name;
  }
}

TEST(updater_strings_file, NsStrtokPositions) {
  char text[] = "ab=cd";
  char* position = text;
  EXPECT_STREQ(NS_strtok("=", &position), "ab");
  // The position is past the delimiter: '=' is at index 2, so the next call starts at 'c', index
  // 3.
  EXPECT_EQ(position, text + 3);
  EXPECT_STREQ(NS_strtok("=", &position), "cd");
  EXPECT_EQ(position, nullptr) << "the text ended the token";
  // A null position is valid input and gives null again, which lets a loop over the tokens end
  // after a last token with no delimiter behind it.
  EXPECT_EQ(NS_strtok("=", &position), nullptr);

  char blanks[] = "x   ";
  position = blanks + 1;
  // Only blanks are left from index 1 on. Unlike above, the position does not become null but
  // stops at the terminator, index 4.
  EXPECT_EQ(NS_strtok(" ", &position), nullptr);
  EXPECT_EQ(position, blanks + 4) << "left at the end";
}

TEST(updater_strings_file, NsStrspnp) {
  char text[] = " \t x";
  EXPECT_EQ(NS_strspnp(" \t", text), text + 3);
  EXPECT_EQ(NS_strspnp("", text), text);
  char blanks[] = "  ";
  // When every character is skipped the result points at the terminator and is not null.
  EXPECT_EQ(NS_strspnp(" ", blanks), blanks + 2);
}

}  // namespace
