#include <gtest/gtest.h>

#include "utf8_text.h"

namespace {

using orvex::mime::AppendSanitizedUTF8;

std::string Sanitized(std::string_view aText) {
  std::string out;
  AppendSanitizedUTF8(aText, out);
  return out;
}

// One U+FFFD per maximal invalid subpart (the Unicode recommendation).
TEST(SanitizedUTF8, ReplacesEachMalformedPieceOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct {
    std::string_view input;
    std::string expected;
  } cases[] = {
      {"abc", "abc"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\x80", r},
      {"\xC0\xAF", r + r},               // overlong lead bytes
      {"\xE0\x80\x80", r + r + r},       // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},       // encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xE2\x82", r},                   // truncated
      {"\xE2\x82x", r + "x"},
      {"\xF0\x9F\x98", r},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF\xFE", r + r},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitized(c.input), c.expected);
}

}  // namespace
