// The header decoder: RFC 2047's own examples, charsets, malformed words,
// text outside words, unfolding.

#include <gtest/gtest.h>

#include "rfc2047.h"

namespace {

using orvex::mime::DecodeHeader;
using orvex::mime::DecodeOptions;

std::string Decode(std::string_view aHeader, bool aUnfold = true) {
  DecodeOptions options;
  options.unfold = aUnfold;
  return DecodeHeader(aHeader, options);
}

struct Case {
  const char* input;
  const char* expected;
};

// RFC 2047 section 8, the header examples and the table of encoded words
// with white space around them.
TEST(DecodeHeader, RfcSectionEightExamples) {
  const Case cases[] = {
      {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
      {"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
       "Keld J\xC3\xB8rn Simonsen <keld@dkuug.dk>"},
      {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
       "Andr\xC3\xA9 Pirard <PIRARD@vm1.ulg.ac.be>"},
      {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n"
       "    =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
       "If you can read this you understand the example."},
      {"Nathaniel Borenstein <nsb@thumper.bellcore.com>\r\n"
       "    (=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
       "Nathaniel Borenstein <nsb@thumper.bellcore.com>    ("
       "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9 \xD7\x9F\xD7\x91 \xD7\x99\xD7\x9C\xD7\x98\xD7\xA4\xD7\xA0)"},
      {"(=?ISO-8859-1?Q?a?=)", "(a)"},
      {"(=?ISO-8859-1?Q?a?= b)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a_b?=)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.expected) << c.input;
}

TEST(DecodeHeader, CharsetsForms) {
  const Case cases[] = {
      // RFC 2231 language suffix.
      {"=?US-ASCII*EN?Q?Keith_Moore?=", "Keith Moore"},
      {"=?utf-8?q?caf=C3=A9?=", "caf\xC3\xA9"},
      {"=?UTF-8?B?w6ZibGVncsO4ZA==?=", "\xC3\xA6" "blegr\xC3\xB8" "d"},
      // Base64 without padding is accepted.
      {"=?UTF-8?B?w6ZibGVncsO4ZA?=", "\xC3\xA6" "blegr\xC3\xB8" "d"},
      {"=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"=?Shift_JIS?B?k/qWe4zq?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"=?windows-1252?Q?=80?=", "\xE2\x82\xAC"},
      // Empty encoded text.
      {"a=?UTF-8?Q?" "?=b", "ab"},
      // These converters hold a letter back until they know whether a
      // combining mark follows; the last one comes out at the end.
      {"=?windows-1255?q?=F9=EC=E5=ED?=", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"=?windows-1258?q?Vi=EAt_Nam?=", "Vi\xC3\xAAt Nam"},
      {"=?windows-1258?q?Vi=EAt?= =?windows-1258?q?_Nam?=", "Vi\xC3\xAAt Nam"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.expected) << c.input;
}

TEST(DecodeHeader, MalformedAndUnknownWordsStayAsTheyStand) {
  const char* kept[] = {
      "=?ISO-8859-1?Q?a",              // unterminated
      "=?ISO-8859-1?X?a?=",            // unknown encoding
      "=??Q?a?=",                      // empty charset
      "=?NO-SUCH-CHARSET?Q?a?=",       // unknown to iconv
      "=?UTF-8//IGNORE?Q?a?=",         // iconv options are no charset
      "=?ISO-8859-1?Q?=4?=",           // short escape
      "=?ISO-8859-1?Q?=ZZ?=",          // no hex
      "=?ISO-8859-1?Q?a b?=",          // white space inside
      "=?UTF-8?B?w6Z*?=",              // outside the base64 alphabet
      "=?UTF-8?B?w?=",                 // one character of a group
      "=?UTF-8?B?w6Z===?=",            // too much padding
      "=?", "=?=", "?=", "=?a?", "=?a?q", "=?a?q?",
  };
  for (const char* text : kept) EXPECT_EQ(Decode(text), text) << text;
  // A bad word does not stop the good one after it, and the white space
  // between them is kept (they are not two adjacent encoded words).
  EXPECT_EQ(Decode("=?BAD?Q?x?= =?UTF-8?Q?y?="), "=?BAD?Q?x?= y");
}

TEST(DecodeHeader, InvalidBytesBecomeReplacementCharacters) {
  // Outside words: one U+FFFD per malformed piece.
  EXPECT_EQ(Decode("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(Decode("\xE2\x82"), "\xEF\xBF\xBD");
  // Inside a UTF-8 word.
  EXPECT_EQ(Decode("=?UTF-8?Q?a=FFb?="), "a\xEF\xBF\xBD" "b");
  // Decoded NUL bytes would cut the caller's C string.
  EXPECT_EQ(Decode("=?UTF-8?Q?a=00b?="), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Decode(std::string_view("a\0b", 3)), "a\xEF\xBF\xBD" "b");
}

TEST(DecodeHeader, DefaultAndOverrideCharset) {
  DecodeOptions options;
  options.defaultCharset = "ISO-8859-1";
  // Text that is no UTF-8 is read in the default charset.
  EXPECT_EQ(DecodeHeader("caf\xE9", options), "caf\xC3\xA9");
  // Valid UTF-8 stays UTF-8.
  EXPECT_EQ(DecodeHeader("caf\xC3\xA9", options), "caf\xC3\xA9");
  options.overrideCharset = true;
  EXPECT_EQ(DecodeHeader("=?UTF-8?Q?=E9?=", options), "\xC3\xA9");
}

TEST(DecodeHeader, UnfoldsOnlyWhenAsked) {
  EXPECT_EQ(Decode("a\r\n b", true), "a b");
  EXPECT_EQ(Decode("a\n\tb", true), "a\tb");
  EXPECT_EQ(Decode("a\r\n b", false), "a\r\n b");
  // A line break that does not fold a line stays.
  EXPECT_EQ(Decode("a\r\nb", true), "a\r\nb");
}

TEST(DecodeHeader, PlainTextPassesUnchanged) {
  EXPECT_EQ(Decode(""), "");
  EXPECT_EQ(Decode("Re: Hello"), "Re: Hello");
  EXPECT_EQ(Decode("a =? b ?= c"), "a =? b ?= c");
}

}  // namespace
