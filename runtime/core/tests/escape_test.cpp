// NS_UnescapeURL: percent-decoding with and without esc_AlwaysCopy.

#include <gtest/gtest.h>

#include <string>

#include "nsEscape.h"
#include "nsString.h"

namespace {

// NS_UnescapeURL is run over a shared table of inputs, once with no flags and once with
// esc_AlwaysCopy, and then over lengths, aliased buffers, the in-place form and a failed
// allocation. Results usually start with some text, because the function appends and the tests
// must see that the earlier content stays. This helper copies by length rather than up to a
// terminator, so decoded NUL bytes take part in the comparisons.
std::string Bytes(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }

struct UnescapeCase {
  const char* name;
  std::string input;
  bool decodes;          // whether some triple is decoded
  std::string expected;  // the decoded (or copied) text
};

// Decoding is one pass from left to right and never looks again at what it produced: "%2541" gives
// "%" from the first triple and then copies "41". In "%%41" the first percent has no two hex
// digits after it, so it is copied and the scan goes on at the next one. The split literals in the
// high byte row keep \xC6 from swallowing the "b" that follows, which is also a hex digit.
const UnescapeCase kCases[] = {
    {"empty", "", false, ""},
    {"lone percent", "%", false, "%"},
    {"non-hex digits", "%xx", false, "%xx"},
    {"two percents", "%%", false, "%%"},
    {"three percents", "%%%", false, "%%%"},
    {"four percents", "%%%%", false, "%%%%"},
    {"one digit", "%1", false, "%1"},
    {"digit and letter", "%1z", false, "%1z"},
    {"text then digit and letter", "a%1z", false, "a%1z"},
    {"many broken escapes", "abc%d%e%fg%hij%klmno%", false, "abc%d%e%fg%hij%klmno%"},
    {"percent escaped", "%25", true, "%"},
    {"decoded bytes are not decoded again", "%25%32%35", true, "%25"},
    {"decoded percent before digits", "%2541", true, "%41"},
    {"NUL byte", "%00", true, std::string(1, '\0')},
    {"lower and upper hex", "%3a%3A%7e%7E", true, "::~~"},
    {"percent before a triple", "%%41", true, "%A"},
    {"triple at the very end", "ab%20", true, "ab "},
    {"high byte", "%C6blegr%F8d", true, "\xC6" "blegr\xF8" "d"},
    {"plain text", "no escapes here", false, "no escapes here"},
};

}  // namespace

TEST(UnescapeURL, FlagsZeroAppendsOnlyWhenSomethingWasDecoded) {
  for (const UnescapeCase& c : kCases) {
    nsCString result("pre|");
    bool r = NS_UnescapeURL(c.input.data(), PRInt32(c.input.size()), 0, result);
    EXPECT_EQ(r, c.decodes) << c.name;
    // Without the flag, an input with nothing to decode adds nothing, so a caller who gets false
    // has to use the source text itself.
    EXPECT_EQ(Bytes(result), c.decodes ? "pre|" + c.expected : std::string("pre|")) << c.name;
  }
}

TEST(UnescapeURL, AlwaysCopyAppendsEvenWhenNothingWasDecoded) {
  for (const UnescapeCase& c : kCases) {
    nsCString result("pre|");
    bool r = NS_UnescapeURL(c.input.data(), PRInt32(c.input.size()), esc_AlwaysCopy, result);
    EXPECT_EQ(r, !c.input.empty()) << c.name;  // true whenever something was appended
    EXPECT_EQ(Bytes(result), "pre|" + c.expected) << c.name;
  }
  EXPECT_EQ(unsigned(esc_AlwaysCopy), 0x2000u);
}

TEST(UnescapeURL, EveryByteValueInUpperAndLowerCaseHex) {
  std::string upper, lower, expected;
  // Room for the percent sign, two digits and the terminator.
  char buf[4];
  for (int v = 1; v <= 255; ++v) {
    // The doubled percent prints one literal sign and 02 pads to two digits, so 10 becomes "%0A"
    // here and "%0a" in the lower-case string.
    snprintf(buf, sizeof(buf), "%%%02X", v);
    upper += buf;
    snprintf(buf, sizeof(buf), "%%%02x", v);
    lower += buf;
    expected += char(v);
  }
  nsCString r1, r2;
  EXPECT_TRUE(NS_UnescapeURL(upper.c_str(), PRInt32(upper.size()), esc_AlwaysCopy, r1));
  EXPECT_TRUE(NS_UnescapeURL(lower.c_str(), PRInt32(lower.size()), esc_AlwaysCopy, r2));
  EXPECT_EQ(Bytes(r1), expected);
  EXPECT_EQ(Bytes(r2), expected);
}

TEST(UnescapeURL, LengthBoundsTheDigits) {
  nsCString r;
  // Within two bytes there is no room for a triple.
  EXPECT_FALSE(NS_UnescapeURL("%41", 2, 0, r));
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_TRUE(NS_UnescapeURL("%41", 3, 0, r));
  EXPECT_EQ(Bytes(r), "A");
  // The function appends, so without this the next results would follow the "A" already there.
  r.Truncate();
  // Three bytes cover only "a%4", which leaves one digit after the percent sign, so nothing
  // decodes.
  EXPECT_FALSE(NS_UnescapeURL("a%41", 3, 0, r));
  EXPECT_TRUE(NS_UnescapeURL("a%41", 3, esc_AlwaysCopy, r));
  EXPECT_EQ(Bytes(r), "a%4");
  r.Truncate();
  EXPECT_TRUE(NS_UnescapeURL("%41%42", -1, 0, r));  // negative: up to the terminator
  EXPECT_EQ(Bytes(r), "AB");
  EXPECT_FALSE(NS_UnescapeURL(nullptr, 5, esc_AlwaysCopy, r));
  // Embedded NULs count when a length is given.
  r.Truncate();
  EXPECT_TRUE(NS_UnescapeURL("a\0%41", 5, 0, r));
  EXPECT_EQ(Bytes(r), std::string("a\0A", 3));
}

TEST(UnescapeURL, RepeatedPassesAsAPathCanonicaliserRunsThem) {
  // Decode until nothing more decodes: "%25%32%35" takes three passes.
  nsCAutoString a("%25%32%35");
  nsCAutoString b;
  int decodingPasses = 0;
  // The first pass turns the text into "%25" and the second into "%". The third call finds no
  // triple, returns false and ends the loop uncounted. Each decoding pass shortens the text, so
  // the loop must end.
  while (NS_UnescapeURL(a.get(), PRInt32(a.Length()), 0, b)) {
    ++decodingPasses;
    a = b;
    b.Truncate();
  }
  EXPECT_EQ(decodingPasses, 2);
  EXPECT_EQ(Bytes(a), "%");
}

TEST(UnescapeURL, TextInsideTheResultString) {
  nsCString s("x%41");
  // The source lies in the buffer that is being appended to, so growing the string must not
  // disturb the input before it is read.
  EXPECT_TRUE(NS_UnescapeURL(s.get(), PRInt32(s.Length()), 0, s));
  EXPECT_EQ(Bytes(s), "x%41xA");
  nsCString t("plain");
  EXPECT_TRUE(NS_UnescapeURL(t.get(), PRInt32(t.Length()), esc_AlwaysCopy, t));
  EXPECT_EQ(Bytes(t), "plainplain");
}

TEST(UnescapeURL, StringAndInPlaceForms) {
  nsCString result;
  const nsACString_internal& decoded = NS_UnescapeURL(NS_LITERAL_CSTRING("a%20b"), 0, result);
  EXPECT_EQ(&decoded, &result);
  EXPECT_EQ(Bytes(decoded), "a b");
  const nsACString_internal& source = NS_LITERAL_CSTRING("plain");
  nsCString untouched;
  // With nothing to decode, the returned reference is the source and the result stays unused, so
  // the source must outlive the use of that reference.
  EXPECT_EQ(&NS_UnescapeURL(source, 0, untouched), &source);

  char buf[] = "a%20b%00c%zz";
  // The 12 characters shrink by two for each of the two decoded triples, which gives 8. The length
  // has to be returned because a decoded NUL now sits inside the text.
  EXPECT_EQ(NS_UnescapeURL(buf), 8);
  EXPECT_EQ(std::string(buf, 8), std::string("a b\0c%zz", 8));
  EXPECT_EQ(buf[8], '\0');
}

TEST(UnescapeURL, OutOfMemoryIsNotReportedAsDecoded) {
  nsCString result("kept");
  std::string input(200, 'a');
  input += "%41";
  nsMemory::SetFailureCountdownForTesting(0);
  bool r = NS_UnescapeURL(input.c_str(), PRInt32(input.size()), 0, result);
  // Turned off before the checks so that the forced failure cannot reach other code or later
  // tests.
  nsMemory::SetFailureCountdownForTesting(-1);
  EXPECT_FALSE(r);
  EXPECT_EQ(Bytes(result), "kept");
}
