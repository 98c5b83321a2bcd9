// The header encoder: unchanged text, the Q/B rule, folding, charset
// fallback. The round trip through an independent decoder is tested by
// roundtrip_test.py.

#include <gtest/gtest.h>

#include "rfc2047.h"
#include "utf8_text.h"

namespace {

using orvex::mime::DecodeHeader;
using orvex::mime::DecodeOptions;
using orvex::mime::EncodeHeader;
using orvex::mime::EncodeResult;

// The defaults stand for a field name that takes 9 characters of a 72-character first line.
std::string Encode(std::string_view aText, std::string_view aCharset, int aFieldName = 9,
                   int aSize = 72) {
  std::string out;
  EXPECT_EQ(EncodeHeader(aText, aCharset, aFieldName, aSize, out), EncodeResult::kOk) << aText;
  return out;
}

// Splits at CR LF and drops the separators; text without one gives a single line, even when it is
// empty.
std::vector<std::string> Lines(const std::string& aText) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t crlf = aText.find("\r\n", start);
    // On the last line crlf is npos, so the count is huge and substr stops at the end of the text.
    lines.push_back(aText.substr(start, crlf - start));
    if (crlf == std::string::npos) return lines;
    start = crlf + 2;
  }
}

TEST(EncodeHeader, PinnedLatinWord) {
  EXPECT_EQ(Encode("\xC3\x86" "blegr\xC3\xB8" "d", "ISO-8859-1"), "=?ISO-8859-1?Q?=C6blegr=F8d?=");
}

TEST(EncodeHeader, TextNeedingNoEncodingComesBackUnchanged) {
  EXPECT_EQ(Encode("Foo bar", "ISO-8859-1"), "Foo bar");
  EXPECT_EQ(Encode("", "UTF-8"), "");
  // Far longer than a line, yet it comes back without a fold, because only encoded words are
  // folded.
  std::string longAscii(300, 'x');
  EXPECT_EQ(Encode(longAscii, "UTF-8"), longAscii);
}

TEST(EncodeHeader, ControlsAndWordLookalikesAreEncoded) {
  EXPECT_EQ(Encode("a\tb", "ISO-8859-1"), "=?ISO-8859-1?Q?a=09b?=");
  EXPECT_EQ(Encode("a\x7F", "ISO-8859-1"), "=?ISO-8859-1?Q?a=7F?=");
  // Plain ASCII, but the "=?" in it would make a decoder read it as a word. '=' and '?' are not
  // Q-safe, so they become =3D and =3F.
  EXPECT_EQ(Encode("=?x?Q?y?=", "US-ASCII"), "=?US-ASCII?Q?=3D=3Fx=3FQ=3Fy=3F=3D?=");
}

TEST(EncodeHeader, QForSingleByteBForMultiByteCharsets) {
  // Three characters take five bytes in UTF-8, so the counts differ and B is chosen; in KOI8-R
  // below, one character is one byte and gives Q.
  EXPECT_EQ(Encode("\xC3\xA9t\xC3\xA9", "UTF-8"), "=?UTF-8?B?w6l0w6k=?=");
  EXPECT_EQ(Encode("\xD0\x9F", "KOI8-R"), "=?KOI8-R?Q?=F0?=");
  // ISO-2022-JP: the word ends back in ASCII.
  EXPECT_EQ(Encode("\xE6\x97\xA5", "ISO-2022-JP"), "=?ISO-2022-JP?B?GyRCRnwbKEI=?=");
}

// These converters hold the last letter back while they wait for a
// combining mark; read back with the flush, the text is whole, so the
// charset is kept rather than given up for UTF-8.
TEST(EncodeHeader, CharsetWhoseConverterHoldsALetterBackIsKept) {
  EXPECT_EQ(Encode("Vi\xC3\xAAt Nam", "windows-1258"), "=?windows-1258?Q?Vi=EAt_Nam?=");
  EXPECT_EQ(Encode("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "windows-1255"),
            "=?windows-1255?Q?=F9=EC=E5=ED?=");
}

TEST(EncodeHeader, CharsetThatCannotHoldTheTextFallsBackToUTF8) {
  // ISO-8859-1 has no euro sign, so the whole text moves to UTF-8.
  EXPECT_EQ(Encode("\xE2\x82\xAC", "ISO-8859-1"), "=?UTF-8?B?4oKs?=");
  EXPECT_EQ(Encode("\xC3\xA9", "NO-SUCH-CHARSET"), "=?UTF-8?B?w6k=?=");
  EXPECT_EQ(Encode("\xC3\xA9", ""), "=?UTF-8?B?w6k=?=");
  // Shift_JIS would read '~' back as an overline.
  EXPECT_EQ(Encode("\xE6\x97\xA5~", "Shift_JIS"), "=?UTF-8?B?5pelfg==?=");
}

TEST(EncodeHeader, FoldsLongTextWithinTheLineLength) {
  std::string text;
  // Each round adds characters of 2, 3, 4 and 1 bytes, 400 bytes in all, so that a cut made by
  // byte count would split some of them.
  for (int i = 0; i < 40; ++i) text += "\xC3\xA6\xE2\x82\xAC\xF0\x9F\x98\x80 ";
  // Neither ISO-8859-1 nor ISO-2022-JP can hold the four-byte character, so these two runs also
  // end in UTF-8 words.
  for (const char* charset : {"UTF-8", "ISO-8859-1", "ISO-2022-JP"}) {
    std::string encoded = Encode(text, charset);
    std::vector<std::string> lines = Lines(encoded);
    ASSERT_GT(lines.size(), 3u) << charset;
    // The field name shares the first line with the first word, so its 9 characters count towards
    // the 72.
    EXPECT_LE(lines[0].size() + 9, 72u) << charset;
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i][0], ' ');
      EXPECT_LE(lines[i].size(), 72u) << charset << " line " << i;
    }
    // Every word decodes on its own to whole characters (none split).
    for (const std::string& line : lines) {
      std::string decoded = DecodeHeader(line, DecodeOptions());
      EXPECT_EQ(decoded.find("\xEF\xBF\xBD"), std::string::npos) << line;
      EXPECT_TRUE(orvex::mime::IsValidUTF8(decoded));
    }
    DecodeOptions unfold;
    unfold.unfold = true;
    // The folds vanish because the decoder drops white space between adjacent words; the spaces of
    // the text survive since they are encoded inside the words.
    EXPECT_EQ(DecodeHeader(encoded, unfold), text) << charset;
  }
}

TEST(EncodeHeader, TinyWordSizeStillMakesProgress) {
  std::string encoded = Encode("\xC3\xA9\xC3\xA9\xC3\xA9", "UTF-8", 9, 5);
  // The room is 5 - 9, taken as 0, on the first line and 4 on the later ones, less than the 12
  // characters a UTF-8 word needs around its text. Each word still takes one character, which
  // gives three lines.
  EXPECT_EQ(Lines(encoded).size(), 3u);
}

TEST(EncodeHeader, InvalidInputIsRefused) {
  std::string out = "unchanged";
  EXPECT_EQ(EncodeHeader("a\xFF", "UTF-8", 9, 72, out), EncodeResult::kInvalidInput);
  EXPECT_EQ(EncodeHeader(std::string_view("a\0b", 3), "UTF-8", 9, 72, out),
            EncodeResult::kInvalidInput);
  // The encoder assigns its output only on success, so both refusals leave the earlier value.
  EXPECT_EQ(out, "unchanged");
}

}  // namespace
