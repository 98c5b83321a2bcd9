// UTF-8 / UTF-16 conversions, well-formed and malformed input.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "nsString.h"

namespace {

// Checks conversion between UTF-8 and UTF-16 in both directions. Two tables pair well-formed and
// malformed input with the exact output, and also compare the precomputed length with it, so
// counting and converting must agree on every replacement. The later tests cover random round
// trips, appending against replacing, the converting classes and failed allocation. Results are
// copied into standard strings by explicit length, so embedded NULs take part in the comparisons.
std::string Bytes(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }
std::u16string Units(const nsAString_internal& s) { return std::u16string(s.BeginReading(), s.Length()); }

// Lets a mismatch print as readable code units: "a" followed by the euro sign gives "0061 20AC ".
// Four digits, a space and the terminator take 6 of the 8 bytes in buf.
std::string Hex(const std::u16string& s) {
  std::string out;
  char buf[8];
  for (char16_t u : s) {
    snprintf(buf, sizeof(buf), "%04X ", unsigned(u));
    out += buf;
  }
  return out;
}

// Text with an embedded NUL must be built with an explicit length, since a string made from a bare
// literal stops at the first NUL.
struct UTF8Case {
  const char* name;
  std::string input;
  std::u16string expected;
};

// U+FFFD, the replacement character that stands in for malformed input.
constexpr char16_t R = 0xFFFD;

}  // namespace

TEST(UTF8toUTF16, Table) {
  // A truncated but so far valid sequence gives one R: E2 82 at the end is a single R. Bytes that
  // cannot form a sequence give one each: E0 80 AF is three, because 80 may not follow E0.
  // Literals such as "a\xFF" "b" are split because a hex escape would otherwise swallow the b as
  // another digit.
  const UTF8Case kCases[] = {
      {"empty", "", u""},
      {"ASCII", "plain", u"plain"},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two-byte form", "\xC3\xA9", u"\u00E9"},
      {"smallest two-byte", "\xC2\x80", u"\u0080"},
      {"three-byte form", "\xE2\x82\xAC", u"\u20AC"},
      {"largest BMP", "\xEF\xBF\xBF", u"\uFFFF"},
      {"four-byte form", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"smallest four-byte", "\xF0\x90\x80\x80", u"\U00010000"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"overlong slash C0", "\xC0\xAF", {R, R}},
      {"overlong C1", "\xC1\xBF", {R, R}},
      {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
      {"overlong four-byte", "\xF0\x80\x80\xAF", {R, R, R, R}},
      {"overlong NUL", "\xC0\x80", {R, R}},
      {"encoded high surrogate", "\xED\xA0\x80", {R, R, R}},
      {"encoded low surrogate", "\xED\xBF\xBF", {R, R, R}},
      {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}},
      {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"lead F5", "\xF5\x80\x80\x80", {R, R, R, R}},
      {"byte FF", "a\xFF" "b", {u'a', R, u'b'}},
      {"byte FE", "\xFE", {R}},
      {"stray continuations", "\x80\xBF", {R, R}},
      {"truncated two-byte at end", "x\xC3", {u'x', R}},
      {"truncated three-byte at end", "a\xE2\x82", {u'a', R}},
      {"truncated four-byte at end", "\xF0\x9F\x98", {R}},
      {"truncated before ASCII", "\xF0\x9F\x98" "b", {R, u'b'}},
      {"truncated by a new lead", "\xE2\xE2\x82\xAC", {R, u'\u20AC'}},
      {"two-byte lead then four-byte", "\xC3\xF0\x9F\x98\x80", {R, 0xD83D, 0xDE00}},
      {"valid after invalid", "\xC0\xC3\xA9", {R, u'\u00E9'}},
  };
  for (const UTF8Case& c : kCases) {
    nsString out;
    // Fatal, so a refused conversion ends the table, whereas the EXPECT checks below let the
    // remaining rows run.
    ASSERT_TRUE(AppendUTF8toUTF16(nsDependentCSubstring(c.input.data(), uint32_t(c.input.size())), out))
        << c.name;
    EXPECT_EQ(Hex(Units(out)), Hex(c.expected)) << c.name;
    // The buffer must be terminated just past its length, also when the text itself contains NULs.
    EXPECT_EQ(out.get()[out.Length()], 0) << c.name;
    // Counts UTF-16 units, not characters: F0 9F 98 80 counts as 2, for its surrogate pair.
    EXPECT_EQ(CalcUTF16LengthOfUTF8(c.input.data(), uint32_t(c.input.size())), c.expected.size()) << c.name;
    // Validity is derived from the expected output, so a row with a correctly encoded U+FFFD (EF
    // BF BD) would be taken for malformed and does not fit this table.
    bool valid = c.expected.find(R) == std::u16string::npos;
    EXPECT_EQ(IsUTF8(nsDependentCSubstring(c.input.data(), uint32_t(c.input.size()))), valid) << c.name;
  }
}

struct UTF16Case {
  const char* name;
  std::u16string input;
  std::string expected;
};

TEST(UTF16toUTF8, Table) {
  // Each unpaired surrogate becomes EF BF BD. In D83D D83D DE00 the first high one is replaced,
  // while the second still pairs with DE00 into four bytes.
  const UTF16Case kCases[] = {
      {"empty", u"", ""},
      {"ASCII", u"plain", "plain"},
      {"embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"two-byte form", u"\u00E9", "\xC3\xA9"},
      {"three-byte form", u"\u20AC", "\xE2\x82\xAC"},
      {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"largest pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"lone high at end", {u'a', 0xD83D}, "a\xEF\xBF\xBD"},
      {"lone low", {0xDE00, u'b'}, "\xEF\xBF\xBD" "b"},
      {"high then ASCII", {0xD83D, u'a'}, "\xEF\xBF\xBD" "a"},
      {"two highs then low", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"low then high", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"explicit replacement", u"\uFFFD", "\xEF\xBF\xBD"},
  };
  for (const UTF16Case& c : kCases) {
    nsCString out;
    ASSERT_TRUE(AppendUTF16toUTF8(nsDependentSubstring(c.input.data(), uint32_t(c.input.size())), out))
        << c.name;
    EXPECT_EQ(Bytes(out), c.expected) << c.name;
    // The length is in bytes: "a" and a lone high surrogate make 1 + 3 = 4.
    EXPECT_EQ(CalcUTF8LengthOfUTF16(c.input.data(), uint32_t(c.input.size())), c.expected.size()) << c.name;
  }
}

TEST(UTFConversion, RoundTripOfRandomScalarValues) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(20261221);
  std::uniform_int_distribution<uint32_t> plane(0, 0x10FFFF);
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    for (int i = 0; i < 50; ++i) {
      uint32_t cp = plane(rng);
      // Shifts D800..DFFF down to D000..D7FF. A surrogate left in the text would be replaced on
      // conversion and break the round trip.
      if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x800;  // scalar values only
      if (cp < 0x10000) {
        text += char16_t(cp);
      } else {
        // For U+1F600 the offset is F600: its upper bits, 3D, give D83D and its low ten bits, 200,
        // give DE00.
        text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    }
    nsCString utf8;
    ASSERT_TRUE(CopyUTF16toUTF8(nsDependentSubstring(text.data(), uint32_t(text.size())), utf8));
    EXPECT_TRUE(IsUTF8(utf8)) << "round " << round;
    nsString back;
    ASSERT_TRUE(CopyUTF8toUTF16(utf8, back));
    ASSERT_EQ(Units(back), text) << "round " << round;
  }
}

TEST(UTFConversion, AppendAppendsAndCopyReplaces) {
  nsString w(u"pre:");
  // The literal is split after \x86 and \xB8 because b and d are hex digits and would be read into
  // the escapes.
  ASSERT_TRUE(AppendUTF8toUTF16("\xC3\x86" "blegr\xC3\xB8" "d", w));
  EXPECT_EQ(Units(w), u"pre:\u00C6blegr\u00F8d");
  ASSERT_TRUE(CopyUTF8toUTF16(NS_LITERAL_CSTRING("new"), w));
  EXPECT_EQ(Units(w), u"new");
  nsCString n("pre:");
  ASSERT_TRUE(AppendUTF16toUTF8(u"\u00C6\u00D8\u00C5", n));
  EXPECT_EQ(Bytes(n), "pre:\xC3\x86\xC3\x98\xC3\x85");
  ASSERT_TRUE(CopyUTF16toUTF8(NS_LITERAL_STRING("x"), n));
  EXPECT_EQ(Bytes(n), "x");
  // Null C strings add nothing.
  EXPECT_TRUE(AppendUTF8toUTF16(static_cast<const char*>(nullptr), w));
  EXPECT_EQ(Units(w), u"new");
}

TEST(UTFConversion, ConvertingClassesAndLossyForms) {
  NS_ConvertUTF8toUTF16 wide("\xE2\x82\xAC" "5");
  EXPECT_EQ(Units(wide), u"\u20AC5");
  NS_ConvertUTF16toUTF8 narrow(wide);
  EXPECT_EQ(Bytes(narrow), "\xE2\x82\xAC" "5");
  EXPECT_STREQ(narrow.get(), "\xE2\x82\xAC" "5");
  NS_ConvertASCIItoUTF16 ascii("abc\xE9");
  EXPECT_EQ(Units(ascii), u"abc\u00E9");  // each byte widened as it is
  NS_LossyConvertUTF16toASCII lossy(u"a\u20ACb");
  EXPECT_EQ(Bytes(lossy), "a\xAC" "b");  // low 8 bits kept
  EXPECT_TRUE(IsASCII(NS_LITERAL_CSTRING("plain")));
  // E9 lies above 7F, the last ASCII value.
  EXPECT_FALSE(IsASCII(NS_LITERAL_STRING("caf\u00E9")));
}

TEST(UTFConversion, OutOfMemoryLeavesDestinationUnchanged) {
  nsString w(u"keep");
  nsCString n("keep");
  // Far longer than "keep", so the appends cannot do without new memory.
  std::string longText(200, 'z');
  // From here allocations through nsMemory fail until the countdown is set to -1. Results are kept
  // in locals and checked only after that, so the checks themselves run with allocation restored.
  nsMemory::SetFailureCountdownForTesting(0);
  bool wideOk = AppendUTF8toUTF16(longText.c_str(), w);
  bool narrowOk = AppendUTF16toUTF8(std::u16string(200, u'z').c_str(), n);
  char* copy = ToNewUTF8String(w);
  nsMemory::SetFailureCountdownForTesting(-1);
  EXPECT_FALSE(wideOk);
  EXPECT_FALSE(narrowOk);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(Units(w), u"keep");
  EXPECT_EQ(Bytes(n), "keep");
}
