// The canonicalisation steps one by one, as tables of edge cases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nsEscape.h"
#include "nsReadableUtils.h"
#include "nsString.h"
#include "nsUrlClassifierPathScan.h"
#include "urlclassifier/nsUrlClassifierUtils.h"

namespace {

nsCString S(const std::string& s) { return nsCString(s.data(), static_cast<PRUint32>(s.size())); }
std::string Str(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }

struct Pair {
  std::string in;
  std::string out;
};

TEST(urlclassifier_utils, CanonicalizePath) {
  const Pair kCases[] = {
      {"", ""},
      {"%", "%25"},
      {"%25", "%25"},
      {"%00", "%00"},
      {"%252525", "%25"},
      {"%2541", "A"},
      {"%%32%35", "%25"},
      {"a//b///c", "a/b/c"},
      {"%2F%2F", "/"},
      {"/a#b?c", "/a#b?c"},
      {"/q?a=b c", "/q?a=b%20c"},
      {"%7e%7E", "~~"},
      {"\xff\x80", "%FF%80"},
      {std::string("a\0b", 3), "a%00b"},
      {"%zz%", "%25zz%25"},
  };
  nsUrlClassifierUtils utils;
  for (const Pair& c : kCases) {
    nsCString out("stale");
    EXPECT_EQ(utils.CanonicalizePath(S(c.in), out), NS_OK);
    EXPECT_EQ(Str(out), c.out) << "path: " << c.in;
  }
}

// The canonical path is what decoding the whole text again and again, until
// a pass decodes nothing, and then escaping gives: checked against exactly
// that on generated paths full of escapes.
// The canonical path as the steps give it: decoding whole passes until
// nothing more decodes, then escaping with slashes folded.
std::string RepeatedWholePasses(nsUrlClassifierUtils& aUtils, const std::string& aPath) {
  nsCString a = S(aPath), b;
  while (NS_UnescapeURL(a.get(), static_cast<PRInt32>(a.Length()), 0, b)) {
    EXPECT_TRUE(a.Assign(b));
    b.Truncate();
  }
  nsCString expected;
  aUtils.SpecialEncode(a, PR_TRUE, expected);
  return Str(expected);
}

TEST(urlclassifier_utils, CanonicalizePathEqualsRepeatedWholePasses) {
  std::mt19937 rng(20240521);
  const char kAlphabet[] = "%%%%2255aAfF0/.x \xC3";
  nsUrlClassifierUtils utils;
  for (int round = 0; round < 2000; ++round) {
    std::string path;
    // Long enough for the sixteen-byte steps, short ones included.
    size_t length = rng() % (round % 2 ? 40 : 200);
    for (size_t i = 0; i < length; ++i) path += kAlphabet[rng() % (sizeof(kAlphabet) - 1)];

    nsCString out;
    utils.CanonicalizePath(S(path), out);
    ASSERT_EQ(Str(out), RepeatedWholePasses(utils, path)) << "path: " << path;
  }
}

// Paths of whole triples and plain pieces, as real paths hold them: most
// take the one-pass form, with triples that give '%', '/', escaped and
// plain bytes at every place of the sixteen-byte steps and of the end.
TEST(urlclassifier_utils, CanonicalizePathOfTriplesEqualsRepeatedWholePasses) {
  std::mt19937 rng(7177);
  const char* const kPieces[] = {"/", "//", "a", "index.html", "x y", "%2F", "%2f", "%25", "%2541",
                                 "%252F", "%252", "%41", "%C3%A9", "%00", "%20", "%7e", "%7F",
                                 "%2e%2e", "?q=", "&", "#", "\xC3", "0123456789abcdef", "%%"};
  nsUrlClassifierUtils utils;
  for (int round = 0; round < 4000; ++round) {
    std::string path;
    for (size_t pieces = rng() % 24; pieces > 0; --pieces) {
      // "%%" (no triple) only now and then, so that most paths are whole.
      size_t pick = rng() % (sizeof(kPieces) / sizeof(kPieces[0]) - (round % 8 ? 1 : 0));
      path += kPieces[pick];
    }

    nsCString out;
    utils.CanonicalizePath(S(path), out);
    ASSERT_EQ(Str(out), RepeatedWholePasses(utils, path)) << "path: " << path;
  }
}

// The one-pass form looks at the text 64 bytes at a time: escapes,
// triples (also those that stay as they are), folded slashes and a "%2F"
// followed by '/' at every place around the edges of the first two chunks
// and of the end.
std::vector<std::string> ChunkEdgePaths() {
  const char* const kPieces[] = {"%41", "%2F/", "//", "/%2f", "%2525", "%252F/", "\xff", "F/", "%",
                                 "%4",  "%C3", "%7F/", "%20%", "%25"};
  std::vector<std::string> paths;
  for (size_t length : {1, 15, 16, 17, 62, 63, 64, 65, 66, 127, 128, 129, 130, 200}) {
    for (const char* piece : kPieces) {
      for (size_t at = 0; at <= length; ++at) {
        if (at > 8 && at + 8 < length && (at + 8) % 64 > 16) continue;  // far from every edge
        std::string path(length, 'a');
        path.insert(at, piece);
        paths.push_back(path);
      }
    }
  }
  return paths;
}

TEST(urlclassifier_utils, CanonicalizePathAtChunkEdgesEqualsRepeatedWholePasses) {
  nsUrlClassifierUtils utils;
  for (const std::string& path : ChunkEdgePaths()) {
    nsCString out;
    utils.CanonicalizePath(S(path), out);
    ASSERT_EQ(Str(out), RepeatedWholePasses(utils, path)) << "path: " << path;
  }
}

// CanonicalizePath runs the fastest form of the scan this processor has;
// every other form it has must give the same, at the same edges.
TEST(urlclassifier_utils, EveryPathScanFormAgreesAtChunkEdges) {
  using namespace urlclassifier;
  std::vector<PathScan> forms = {ScanPathBasic};
  if (PathScan avx2 = PathScanWithAvx2()) forms.push_back(avx2);
  // The scan's output, or "refused" for a text not in the one-pass form.
  auto scan = [](PathScan aForm, const std::string& aPath) {
    std::string room(kPadBefore + aPath.size() + kPadAfter, '\0');
    std::string out(aPath.size() * 3 + kDestExtra, '\0');
    size_t n = aForm(aPath.data(), aPath.size(), room.data(), out.data());
    return n == kNotOnePass ? std::string("refused") : out.substr(0, n);
  };
  // The same read in place, between bytes that would change the result if
  // they counted: an 'F' or a '%' before the text, hex digits, slashes and
  // '%' after it.
  auto scanInPlace = [](PathScan aForm, const std::string& aPath, char aBefore,
                        const std::string& aAfter) {
    std::string buffer(16, aBefore);
    buffer += aPath;
    while (buffer.size() < 16 + aPath.size() + kPadAfter) buffer += aAfter;
    std::string out(aPath.size() * 3 + kDestExtra, '\0');
    size_t n = aForm(buffer.data() + 16, aPath.size(), nullptr, out.data());
    return n == kNotOnePass ? std::string("refused") : out.substr(0, n);
  };
  nsUrlClassifierUtils utils;
  for (const std::string& path : ChunkEdgePaths()) {
    std::string basic = scan(ScanPathBasic, path);
    if (basic != "refused") {
      nsCString canonical;
      utils.CanonicalizePath(S(path), canonical);
      ASSERT_EQ(basic, Str(canonical)) << "path: " << path;
    }
    for (PathScan form : forms) {
      ASSERT_EQ(scan(form, path), basic) << "path: " << path;
      ASSERT_EQ(scanInPlace(form, path, '%', "41/%"), basic) << "in place, path: " << path;
      ASSERT_EQ(scanInPlace(form, path, 'F', "2F/0"), basic) << "in place, path: " << path;
    }
  }
}

TEST(urlclassifier_utils, SpecialEncode) {
  struct Case {
    std::string in;
    PRBool collapse;
    std::string out;
    bool escaped;
  };
  const Case kCases[] = {
      {"", PR_TRUE, "", false},
      {"blah//blah", PR_TRUE, "blah/blah", false},
      {"blah//blah", PR_FALSE, "blah//blah", false},
      {"////", PR_TRUE, "/", false},
      {"/ /", PR_TRUE, "/%20/", true},
      {"a%b", PR_FALSE, "a%25b", true},
      {"<>[]:?#+", PR_FALSE, "<>[]:?#+", false},
      {std::string("\0", 1), PR_FALSE, "%00", true},
  };
  nsUrlClassifierUtils utils;
  for (const Case& c : kCases) {
    nsCString out("pre:");
    EXPECT_EQ(utils.SpecialEncode(S(c.in), c.collapse, out), c.escaped) << c.in;
    EXPECT_EQ(Str(out), "pre:" + c.out) << c.in;  // appended, never cleared
  }
}

TEST(urlclassifier_utils, ShouldURLEscapeEveryByte) {
  nsUrlClassifierUtils utils;
  for (int c = 0; c < 256; ++c) {
    bool expected = c <= 0x20 || c == 0x25 || c >= 0x7F;
    EXPECT_EQ(utils.ShouldURLEscape(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST(urlclassifier_utils, CleanupHostname) {
  const Pair kCases[] = {
      {"", ""},
      {"...", ""},
      {"..a.b.c.d..", "a.b.c.d"},
      {"a...b", "a.b"},
      {"a", "a"},
      {std::string("x\0.a", 4), std::string("x\0a", 3)},
  };
  nsUrlClassifierUtils utils;
  for (const Pair& c : kCases) {
    nsCString out("stale");
    utils.CleanupHostname(S(c.in), out);
    EXPECT_EQ(Str(out), c.out) << c.in;
  }
}

TEST(urlclassifier_utils, ParseIPAddress) {
  const Pair kCases[] = {
      {"123.123.0.0.1", ""},
      {"255.0.0.1", "255.0.0.1"},
      {"1.2.3.00x0", ""},
      {"1.2.3.0x0", "1.2.3.0"},
      {"1.234.4.0377", "1.234.4.255"},
      {"10.192.95.89 xy", "10.192.95.89"},
      {"10.192.95.89 xyz", ""},
      {"276.2.3", "20.2.0.3"},
      {"167838211", "10.1.2.3"},
      {"03053104725", "24.172.137.213"},
      {"030.0254.0x89d5", "24.172.137.213"},
      {"09.1.2.3", "9.1.2.3"},         // an '8' or '9' turns octal off for every part
      {"010.09.1.1", "10.9.1.1"},
      {"010.0x9.1.1", "8.9.1.1"},
      {"", ""},
      {"0x", ""},
      {"a.b.c.d", ""},
      {"1.2.3.4/", ""},
      {std::string("1\0", 2), ""},
      {std::string(153600, 'x'), ""},
  };
  nsUrlClassifierUtils utils;
  utils.Init();
  for (const Pair& c : kCases) {
    nsCString out("stale");
    utils.ParseIPAddress(S(c.in), out);
    EXPECT_EQ(Str(out), c.out) << c.in.substr(0, 40);
  }
}

TEST(urlclassifier_utils, CanonicalNum) {
  struct Case {
    std::string in;
    PRUint32 bytes;
    PRBool octal;
    std::string out;
  };
  const Case kCases[] = {
      {"", 1, PR_TRUE, ""},
      {"10", 0, PR_TRUE, ""},
      {"367", 2, PR_TRUE, "1.111"},
      {"012345", 3, PR_TRUE, "0.20.229"},
      {"012345", 3, PR_FALSE, "0.48.57"},
      {"0x12fc", 2, PR_TRUE, "18.252"},
      {"0X12FC", 2, PR_TRUE, "18.252"},
      {"3279880203", 4, PR_TRUE, "195.127.0.11"},
      {"09", 1, PR_FALSE, "9"},
      {"09", 1, PR_TRUE, "9"},
      {"0x120x34", 2, PR_TRUE, ""},
      {"1", 6, PR_TRUE, "0.0.0.0.0.1"},
      {"-1", 1, PR_TRUE, ""},
      {"\xB9", 1, PR_TRUE, ""},
  };
  nsUrlClassifierUtils utils;
  utils.Init();
  for (const Case& c : kCases) {
    nsCString out("stale");
    utils.CanonicalNum(S(c.in), c.bytes, c.octal, out);
    EXPECT_EQ(Str(out), c.out) << c.in << " bytes " << c.bytes;
  }
}

// Huge part counts: the leading zero parts are written in one pass, and a
// count whose text no string could hold gives an empty result at once.
TEST(urlclassifier_utils, CanonicalNumLargeCounts) {
  nsUrlClassifierUtils utils;
  nsCString out;
  utils.CanonicalNum(S("258"), 1000, PR_TRUE, out);
  std::string expected;
  for (int i = 0; i < 998; ++i) expected += "0.";
  EXPECT_EQ(Str(out), expected + "1.2");
  utils.CanonicalNum(S("258"), 0xFFFFFFFFu, PR_TRUE, out);
  EXPECT_EQ(Str(out), "");
}

// Numbers wider than 32 bits give whatever the scanner makes of them, but
// never a crash or an over-long result.
TEST(urlclassifier_utils, WideNumbersAreSafe) {
  nsUrlClassifierUtils utils;
  utils.Init();
  const std::string kWide[] = {"99999999999999999999999", "0xffffffffffffffffff",
                               "07777777777777777777777", std::string(70000, '9')};
  for (const std::string& n : kWide) {
    nsCString out;
    utils.CanonicalNum(S(n), 4, PR_TRUE, out);
    EXPECT_LE(out.Length(), 15u);
    utils.ParseIPAddress(S(n), out);
    EXPECT_LE(out.Length(), 15u);
  }
}

TEST(urlclassifier_utils, CanonicalizeHostname) {
  const Pair kCases[] = {
      {"i love trailing dots....", "i%20love%20trailing%20dots"},
      {"AB CD 12354", "ab%20cd%2012354"},
      {std::string("\x01\x02\x03\x04J\x7F", 6), "%01%02%03%04j%7F"},
      {"<>.AS/-+", "<>.as/-+"},
      {"%00", "%00"},
      {"%2e%2eA%2e%2e", "a"},
      {"%2541", "%2541"},  // decoded once only
      {"%", "%25"},
      {"0x7F.1", "127.0.0.1"},
      {"WWW.EXAMPLE.COM.", "www.example.com"},
  };
  nsUrlClassifierUtils utils;
  utils.Init();
  for (const Pair& c : kCases) {
    nsCString out("pre:");
    EXPECT_EQ(utils.CanonicalizeHostname(S(c.in), out), NS_OK);
    EXPECT_EQ(Str(out), "pre:" + c.out) << c.in;  // appended
  }
}

// The canonical host is the steps one after another (decode once, stray
// dots, numeric forms, lower case, escapes): checked against exactly that
// composition on generated hosts full of numbers, dots and escapes.
TEST(urlclassifier_utils, CanonicalizeHostnameEqualsItsSteps) {
  std::mt19937 rng(20240522);
  const char kAlphabet[] = "0123456789..xX%%2eE7fFaAgG \x80\x01/";
  nsUrlClassifierUtils utils;
  for (int round = 0; round < 5000; ++round) {
    std::string host;
    // Some past the sixteen-byte steps of a scratch copy.
    size_t length = rng() % (round % 2 ? 24 : 40);
    for (size_t i = 0; i < length; ++i) host += kAlphabet[rng() % (sizeof(kAlphabet) - 1)];

    nsCString unescaped;
    if (!NS_UnescapeURL(host.data(), static_cast<PRInt32>(host.size()), 0, unescaped)) {
      unescaped = S(host);
    }
    nsCString cleaned, address;
    utils.CleanupHostname(unescaped, cleaned);
    utils.ParseIPAddress(cleaned, address);
    ASSERT_TRUE(address.IsEmpty() || cleaned.Assign(address));
    ASSERT_TRUE(ToLowerCase(cleaned));
    nsCString expected("pre:");
    utils.SpecialEncode(cleaned, PR_FALSE, expected);

    nsCString out("pre:");
    utils.CanonicalizeHostname(S(host), out);
    ASSERT_EQ(Str(out), Str(expected)) << "host: " << host;
  }
}

TEST(urlclassifier_utils, LongHostnameComesBackUnchanged) {
  nsUrlClassifierUtils utils;
  utils.Init();
  std::string host(153600, 'x');
  nsCString out;
  utils.CanonicalizeHostname(S(host), out);
  EXPECT_EQ(Str(out), host);
}

TEST(urlclassifier_utils, QueryInterfaceAndCounting) {
  nsUrlClassifierUtils* utils = new nsUrlClassifierUtils();
  EXPECT_EQ(utils->AddRef(), 1u);

  void* asUtils = nullptr;
  void* asSupports = nullptr;
  EXPECT_EQ(utils->QueryInterface(NS_GET_IID(nsIUrlClassifierUtils), &asUtils), NS_OK);
  EXPECT_EQ(utils->QueryInterface(NS_GET_IID(nsISupports), &asSupports), NS_OK);
  EXPECT_EQ(asUtils, static_cast<nsIUrlClassifierUtils*>(utils));
  EXPECT_EQ(asSupports, asUtils);

  const nsIID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(utils->QueryInterface(kOther, &other), NS_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  EXPECT_EQ(utils->Release(), 2u);
  EXPECT_EQ(utils->Release(), 1u);
  EXPECT_EQ(utils->Release(), 0u);  // freed
}

}  // namespace
