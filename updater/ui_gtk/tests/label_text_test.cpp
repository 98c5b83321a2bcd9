/*
 * Checks the label conversions against exact bytes: repair of invalid UTF-8, removal of control
 * characters with a cut by characters, and the character count. The first two run from tables in
 * which expected replacement characters are spelled as their bytes EF BF BD.
 */
#include "label_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
  const char* name;
  const char* bytes;
  const char* expected;
};

// Replacement goes byte by byte, not once per broken sequence: the cut-off E2 80 and the overlong
// C0 AF each give two U+FFFD.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "Software Update", "Software Update"},
    {"empty", "", ""},
    {"valid multibyte", "Mise \xC3\xA0 jour \xE2\x80\x94 \xF0\x9F\x93\xA6", "Mise \xC3\xA0 jour \xE2\x80\x94 \xF0\x9F\x93\xA6"},
    {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
    {"invalid lead byte", "\xFFok", "\xEF\xBF\xBDok"},
    {"sequence cut at the end", "end\xE2\x80", "end\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(LabelText, ToValidUtf8ReplacesOnlyInvalidSequences) {
  for (const Utf8Case& c : kUtf8Cases) {
    std::string text = ToValidUtf8(c.bytes);
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

struct TerminalCase {
  const char* name;
  const char* text;
  std::size_t max_chars;
  const char* expected;
};

// The literal is split after \x7F because a hex escape would take the following "b" as another
// digit.
const TerminalCase kTerminalCases[] = {
    {"plain", "Update", 40, "Update"},
    {"escape sequence", "\x1B[2JUpdate", 40, "?[2JUpdate"},
    {"carriage return and tab", "a\rb\tc", 40, "a?b?c"},
    {"delete and C1 control", "a\x7F" "b\xC2\x9B" "c", 40, "a?b?c"},
    {"cut by characters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
    {"cut to nothing", "abc", 0, ""},
    {"shorter than the limit", "ab", 5, "ab"},
};

TEST(LabelText, ToTerminalTextNeutralisesControlsAndCutsWholeCharacters) {
  for (const TerminalCase& c : kTerminalCases) {
    EXPECT_EQ(ToTerminalText(c.text, c.max_chars), c.expected) << c.name;
  }
}

TEST(LabelText, Utf8LengthCountsCharacters) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  // Two, three and four bytes: nine bytes, three characters.
  EXPECT_EQ(Utf8Length("\xC3\xA0\xE2\x80\x94\xF0\x9F\x93\xA6"), 3u);
}

}  // namespace
