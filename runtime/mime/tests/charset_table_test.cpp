// Every charset iconv lists, read by our decoder and by iconv directly: for
// each sample character the charset holds, the bytes of "a" followed by that
// character must come out as iconv reads them once its final flush has run.
// Several converters hold a letter back until they know whether a combining
// mark follows it; only the flush gives that letter.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "charset_conv.h"

namespace {

using orvex::mime::AppendAsUTF8;
using orvex::mime::CharsetEncoder;
using orvex::mime::CharsetForIconv;

// Letters of many scripts, the ones that converters hold back among them
// (Hebrew and Latin letters before points and tones, Vietnamese, kana before
// a semi-voiced mark, letters with a combining macron, Tamil).
const char* const kSamples[] = {
    "a",      "Z",      "\xC3\xA9", "\xC3\x8A", "\xC3\xAA", "\xE1\xBB\x87", "\xC6\xA1",
    "\xD7\xA9", "\xD7\x9D", "\xD7\x91", "\xCE\xB1", "\xD0\xB4", "\xD8\xB9", "\xE0\xB8\x81",
    "\xE3\x81\x8B", "\xE3\x82\xAB", "\xE3\x87\xB7", "\xE6\x97\xA5", "\xED\x95\x9C",
    "\xE0\xAE\x95", "\xE0\xAE\x9F", "\xC5\x93", "\xE2\x82\xAC",
};

// The names of `iconv -l`, without their "//" ends; empty when it cannot run.
std::vector<std::string> ListedCharsets() {
  std::vector<std::string> names;
  FILE* list = popen("iconv -l 2>/dev/null", "r");
  if (!list) return names;
  char line[256];
  while (fgets(line, sizeof(line), list)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '/' || name.back() == ',')) {
      name.pop_back();
    }
    if (!name.empty()) names.push_back(name);
  }
  pclose(list);
  return names;
}

// iconv's own reading of aBytes (nullopt when it stops early), with or
// without the call that flushes what the converter holds.
std::optional<std::string> IconvReading(const std::string& aCharset, const std::string& aBytes,
                                        bool aFlush) {
  iconv_t cd = iconv_open("UTF-8", aCharset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char buffer[256];
  char* in = const_cast<char*>(aBytes.data());
  size_t inLeft = aBytes.size();
  char* out = buffer;
  size_t outLeft = sizeof(buffer);
  bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
  if (ok && aFlush) ok = iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return std::string(buffer, out - buffer);
}

TEST(CharsetTable, DecoderReadsEveryListedCharsetAsIconvDoesAfterItsFlush) {
  std::vector<std::string> names = ListedCharsets();
  ASSERT_GT(names.size(), 100u) << "iconv -l listed too few charsets";
  size_t charsetsRead = 0;
  std::set<std::string> holdingBack;
  for (const std::string& name : names) {
    if (CharsetForIconv(name) != name || orvex::mime::IsUTF8Name(name)) continue;
    CharsetEncoder encoder(name);
    if (!encoder.Ok()) continue;
    bool readAny = false;
    for (const char* sample : kSamples) {
      std::string text = std::string("a") + sample;
      std::string bytes;
      if (!encoder.Convert(text, bytes)) continue;
      std::optional<std::string> flushed = IconvReading(name, bytes, true);
      if (!flushed) continue;
      std::string decoded;
      ASSERT_TRUE(AppendAsUTF8(name, bytes, decoded)) << name;
      EXPECT_EQ(decoded, *flushed) << name << " reading the bytes of " << text;
      if (IconvReading(name, bytes, false) != flushed) holdingBack.insert(name);
      readAny = true;
    }
    if (readAny) ++charsetsRead;
  }
  EXPECT_GT(charsetsRead, 100u);
  // The table reaches the converters that hold letters back.
  EXPECT_TRUE(holdingBack.count("WINDOWS-1255")) << "no held-back letter seen in WINDOWS-1255";
  EXPECT_TRUE(holdingBack.count("WINDOWS-1258")) << "no held-back letter seen in WINDOWS-1258";
}

}  // namespace
