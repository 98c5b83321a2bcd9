/*
 * Checks percent-decoding, URL key canonicalisation and the fragment set against tables of inputs
 * and expected texts, and reports to a stream chosen by the caller. DefaultUrlKeyVectors builds
 * the tables; RunUrlKeyTests points the shared stream at its argument, zeroes the shared counters,
 * starts the runtime and passes the tables through the test functions. Those hand one entry at a
 * time to a helper, which makes a new utility object and compares its output with the expected
 * text. The stream must be set before a check runs, and the file-level state rules out two runs at
 * once.
 */
#include "urlkey_checks/test_urlkey_checks.h"

#include <prinrval.h>

#include <cstdarg>
#include <memory>

#include "nsEscape.h"
#include "nsIServiceManager.h"
#include "nsOrvex.h"
#include "nsString.h"
#include "urlclassifier/nsUrlClassifierFragmentSet.h"
#include "urlclassifier/nsUrlClassifierUtils.h"

namespace {

const char kRunLabel[] = "URLClassiferUtils";
const char kPassName[] = "test_urlkey";

// The run's counters: every check counts in gTotalTests, and in
// gPassedTests when it passes. Reset by each run.
int gTotalTests = 0;
int gPassedTests = 0;
// Borrowed from the caller of RunUrlKeyTests: set at the start of a run, flushed at its end and
// not closed here.
FILE* sOut = nullptr;

// Prints only; the counters are left to the caller. The attribute has the compiler check the
// arguments against fmt.
__attribute__((format(printf, 1, 2))) void fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fputs("TEST-UNEXPECTED-FAIL | ", sOut);
  vfprintf(sOut, fmt, ap);
  fputc('\n', sOut);
  va_end(ap);
}

void passed(const char* name) { fprintf(sOut, "TEST-PASS | %s\n", name); }

// The total rises on both paths, the passed count only on a match, so the two stay equal exactly
// while no check has failed. On a mismatch %s stops at the first NUL, so texts that differ after
// one can print alike.
void CheckEquals(const nsACString_internal& expected, const nsACString_internal& actual) {
  if (expected.Equals(actual)) {
    ++gPassedTests;
  } else {
    nsCString e(expected), a(actual);
    fail("expected |%s| but got |%s|", e.get(), a.get());
  }
  ++gTotalTests;
}

void CheckTrue(bool condition, const char* message) {
  if (condition) {
    ++gPassedTests;
  } else {
    // Passed as an argument, not as the format, so a percent sign in message is printed as it is.
    fail("%s", message);
  }
  ++gTotalTests;
}

// Takes 0 to 15 and gives upper-case digits: 9 + 48 is '9', 10 + 55 is 'A'. Callers shift or mask
// a byte down to that range first.
char int_to_hex_digit(int v) { return static_cast<char>(v <= 9 ? v + 48 : v + 55); }

// Hands over the length, so a NUL inside a vector does not cut it short.
nsCString FromStd(const std::string& s) { return nsCString(s.data(), static_cast<PRUint32>(s.size())); }

// ---- helpers: one operation into an empty string, then CheckEquals -------
// A text that cannot be built or decoded for lack of memory shows as a
// mismatch in the CheckEquals that follows: the results of the steps that
// build the texts are left unchecked.

void TestUnescapeHelper(const std::string& in, const std::string& expected) {
  // esc_AlwaysCopy matters for inputs with nothing to decode: without it the call writes no
  // result, and "%" would be compared with an empty string.
  nsCString input = FromStd(in), want = FromStd(expected), result;
  (void)NS_UnescapeURL(input.get(), static_cast<PRInt32>(input.Length()), esc_AlwaysCopy, result);
  CheckEquals(want, result);
}

// Passes PR_TRUE where TestEnc passes PR_FALSE; the vector "blah//blah" to "blah/blah" shows that
// this setting folds a run of slashes into one.
void TestEncodeHelper(const std::string& in, const std::string& expected) {
  nsCString input = FromStd(in), want = FromStd(expected), result;
  nsUrlClassifierUtils utils;
  utils.SpecialEncode(input, PR_TRUE, result);
  CheckEquals(want, result);
}

void TestCanonicalizeHelper(const std::string& in, const std::string& expected) {
  nsCString input = FromStd(in), want = FromStd(expected), result;
  nsUrlClassifierUtils utils;
  utils.CanonicalizePath(input, result);
  CheckEquals(want, result);
}

void TestCanonicalNumHelper(const std::string& in, PRUint32 bytes, bool octalOk,
                            const std::string& expected) {
  nsCString input = FromStd(in), want = FromStd(expected), result;
  nsUrlClassifierUtils utils;
  utils.Init();
  utils.CanonicalNum(input, bytes, octalOk ? PR_TRUE : PR_FALSE, result);
  CheckEquals(want, result);
}

void TestParseIPAddressHelper(const std::string& in, const std::string& expected) {
  nsCString input = FromStd(in), want = FromStd(expected), result;
  nsUrlClassifierUtils utils;
  utils.Init();
  utils.ParseIPAddress(input, result);
  CheckEquals(want, result);
}

void TestHostnameHelper(const std::string& in, const std::string& expected) {
  nsCString input = FromStd(in), want = FromStd(expected), result;
  nsUrlClassifierUtils utils;
  utils.Init();
  utils.CanonicalizeHostname(input, result);
  CheckEquals(want, result);
}

// ---- the test functions ----------------------------------------------------

void TestUnescape(const UrlKeyVectors& v) {
  TestUnescapeHelper("", "");

  // Every byte value, escaped with upper- and with lower-case hex digits.
  nsCString upper, lower, bytes;
  // Zero is left out, so the inputs hold 255 escapes. For 0x4A this adds "%4A", "%4a" and the byte
  // 'J'. Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and leaves '0' to '9' alone, as they
  // already have it.
  for (int i = 1; i < 256; ++i) {
    (void)upper.Append('%');
    (void)upper.Append(int_to_hex_digit(i >> 4));
    (void)upper.Append(int_to_hex_digit(i & 0x0F));
    (void)lower.Append('%');
    (void)lower.Append(static_cast<char>(int_to_hex_digit(i >> 4) | 0x20));
    (void)lower.Append(static_cast<char>(int_to_hex_digit(i & 0x0F) | 0x20));
    (void)bytes.Append(static_cast<char>(i));
  }
  nsCString result;
  (void)NS_UnescapeURL(upper.get(), static_cast<PRInt32>(upper.Length()), esc_AlwaysCopy, result);
  CheckEquals(bytes, result);
  // Emptied so that nothing of the upper-case result can reach the second comparison.
  result.Truncate();
  (void)NS_UnescapeURL(lower.get(), static_cast<PRInt32>(lower.Length()), esc_AlwaysCopy, result);
  CheckEquals(bytes, result);

  for (const std::string& s : v.unescapeUnchanged) TestUnescapeHelper(s, s);
  // Decoding here is a single pass: "%25%32%35" must stop at "%25" and not go on to "%".
  for (const UrlKeyPair& p : v.unescapeOnce) TestUnescapeHelper(p.in, p.expected);
}

void TestEnc(const UrlKeyVectors& v) {
  TestEncodeHelper("", "");

  nsUrlClassifierUtils utils;
  // Bytes that pass unchanged.
  nsCString noEnc;
  // Printable ASCII without space and '%': 93 bytes. It holds a single '/', so slash folding plays
  // no part.
  for (int i = 0x21; i <= 0x7E; ++i) {
    if (i != 0x25) (void)noEnc.Append(static_cast<char>(i));
  }
  nsCString result;
  utils.SpecialEncode(noEnc, PR_FALSE, result);
  CheckEquals(noEnc, result);

  // Bytes that are escaped, and what they become.
  nsCString yesEnc, yesAsString;
  // The complement of the loop above: 162 bytes, which with the other 93 make up 1 to 255. For
  // example 0x0A must become "%0A".
  for (int i = 1; i < 256; ++i) {
    if (i <= 0x20 || i == 0x25 || i >= 0x7F) {
      (void)yesEnc.Append(static_cast<char>(i));
      (void)yesAsString.Append('%');
      (void)yesAsString.Append(int_to_hex_digit(i >> 4));
      (void)yesAsString.Append(int_to_hex_digit(i & 0x0F));
    }
  }
  result.Truncate();
  utils.SpecialEncode(yesEnc, PR_FALSE, result);
  CheckEquals(yesAsString, result);

  for (const UrlKeyPair& p : v.encode) TestEncodeHelper(p.in, p.expected);
}

void TestCanonicalize(const UrlKeyVectors& v) {
  for (const UrlKeyPair& p : v.canonicalizePath) TestCanonicalizeHelper(p.in, p.expected);
}

void TestCanonicalNum(const UrlKeyVectors& v) {
  for (const UrlKeyNumVector& n : v.canonicalNum) {
    TestCanonicalNumHelper(n.in, n.bytes, n.octalOk, n.expected);
  }
}

void TestParseIPAddress(const UrlKeyVectors& v) {
  for (const UrlKeyPair& p : v.parseIPAddress) TestParseIPAddressHelper(p.in, p.expected);
}

void TestHostname(const UrlKeyVectors& v) {
  for (const UrlKeyPair& p : v.hostname) TestHostnameHelper(p.in, p.expected);
}

// A host of nothing but 'x' is already canonical, so the output must equal the input. The time is
// printed for the reader and has no limit that could fail the run.
void TestLongHostname(const UrlKeyVectors& v) {
  size_t length = v.longHostnameLength;
  std::unique_ptr<char[]> text(new char[length + 1]);
  for (size_t i = 0; i < length; ++i) text[i] = 'x';
  text[length] = '\0';

  nsUrlClassifierUtils utils;
  utils.Init();
  nsCString host(text.get(), static_cast<PRUint32>(length));
  nsCString result;

  // Only the call itself is timed. Interval times are unsigned ticks, so end - start holds even if
  // the counter wraps once in between.
  PRIntervalTime start = PR_IntervalNow();
  utils.CanonicalizeHostname(host, result);
  PRIntervalTime end = PR_IntervalNow();

  CheckEquals(host, result);
  fprintf(sOut, "CanonicalizeHostname on long string (%dms)\n",
          static_cast<int>(PR_IntervalToMilliseconds(end - start)));
}

// Tells use order from insertion order. Oldest first, the set goes from a b c to b c a after the
// hit, then to c a d. If Has did not count as a use, adding "d" would evict "a" and both checks
// would fail.
void TestFragmentSet() {
  nsUrlClassifierFragmentSet set;
  set.Init(3);
  set.Add(nsCString("a"));
  set.Add(nsCString("b"));
  set.Add(nsCString("c"));
  set.Has(nsCString("a"));  // "a" becomes the newest
  set.Add(nsCString("d"));  // evicts "b", now the oldest

  CheckTrue(set.Has(nsCString("a")), "set.Has(\"a\") failed.");
  CheckTrue(!set.Has(nsCString("b")), "!set.Has(\"b\") failed.");
}

// "168.188.99.26/.secure/<host>/" with every byte but the slashes escaped,
// the dotted quad's dots as "%2e".
std::string EscapedSecurePath(const std::string& host) {
  std::string plain = "168.188.99.26/.secure/" + host + "/";
  std::string out;
  // sizeof counts the closing NUL, hence the - 1: the quad fills indexes 0 to 12.
  size_t quadLength = sizeof("168.188.99.26") - 1;
  for (size_t i = 0; i < plain.size(); ++i) {
    char c = plain[i];
    if (c == '/') {
      out += c;
      continue;
    }
    // Later dots, as in ".secure" and the host, fall through to the general case and become "%2E",
    // so one input mixes both letter cases.
    if (c == '.' && i < quadLength) {
      out += "%2e";
      continue;
    }
    out += '%';
    // The cast keeps a byte of 0x80 or more from being shifted as a negative number. '1' is 0x31
    // and gives "%31".
    out += int_to_hex_digit((static_cast<unsigned char>(c) >> 4) & 0x0F);
    out += int_to_hex_digit(static_cast<unsigned char>(c) & 0x0F);
  }
  return out;
}

}  // namespace

UrlKeyVectors DefaultUrlKeyVectors() {
  UrlKeyVectors v;
  v.unescapeUnchanged = {"%", "%xx", "%%", "%%%", "%%%%", "%1", "%1z", "a%1z",
                         "abc%d%e%fg%hij%klmno%"};
  v.unescapeOnce = {{"%25", "%"}, {"%25%32%35", "%25"}};
  v.encode = {{"blah//blah", "blah/blah"}};

  const std::string kSecureHost = "www.amberlane.net";
  const std::string kVerifyPath =
      "195.127.0.11/uploads/%20%20%20%20/.verify/"
      ".ZmVudGVybGFtcHN0YWlyY2FzZXdpbmRvd3NpbGxrZXR0bGU=RiverStoneMeadow-HillTop=CloudForest/";
  // Unlike unescapeOnce, paths are decoded until nothing changes and then escaped once:
  // "%25%32%35" becomes "%25", then "%", and is written as "%25"; "%257E" ends as "~".
  v.canonicalizePath = {
      {"%25", "%25"},
      {"%25%32%35", "%25"},
      {"asdf%25%32%35asd", "asdf%25asd"},
      {"%%%25%32%35asd%%", "%25%25%25asd%25%25"},
      {"%25%32%35%25%32%35%25%32%35", "%25%25%25"},
      {"%25", "%25"},
      {"%257Ea%2521b%2540c%2523d%2524e%25f%255E00%252611%252A22%252833%252944_55%252B",
       "~a!b@c#d$e%25f^00&11*22(33)44_55+"},
      {"", ""},
      {EscapedSecurePath(kSecureHost), "168.188.99.26/.secure/" + kSecureHost + "/"},
      {kVerifyPath, kVerifyPath},
      {std::string("%00"), std::string("%00")},
  };

  // Each entry is input, byte count, whether a leading 0 means octal, and result. 367 in two bytes
  // is 1 * 256 + 111, so "1.111"; octal 012345 is 5349, or 20 * 256 + 229, so three bytes give
  // "0.20.229". With octal off, "09" is decimal 9.
  v.canonicalNum = {
      {"", 1, true, ""},
      {"10", 0, true, ""},
      {"45", 1, true, "45"},
      {"0x10", 1, true, "16"},
      {"367", 2, true, "1.111"},
      {"012345", 3, true, "0.20.229"},
      {"0173", 1, true, "123"},
      {"09", 1, false, "9"},
      {"0x120x34", 2, true, ""},
      {"0x12fc", 2, true, "18.252"},
      {"3279880203", 4, true, "195.127.0.11"},
      {"0x0000059", 1, true, "89"},
      {"0x00000059", 1, true, "89"},
      {"0x0000067", 1, true, "103"},
  };

  v.parseIPAddress = {
      {"123.123.0.0.1", ""},
      {"255.0.0.1", "255.0.0.1"},
      {"12.0x12.01234", "12.18.2.156"},
      {"276.2.3", "20.2.0.3"},
      {"012.034.01.055", "10.28.1.45"},
      {"0x12.0x43.0x44.0x01", "18.67.68.1"},
      {"167838211", "10.1.2.3"},
      {"3279880203", "195.127.0.11"},
      {"0x12434401", "18.67.68.1"},
      {"413960661", "24.172.137.213"},
      {"03053104725", "24.172.137.213"},
      {"030.0254.0x89d5", "24.172.137.213"},
      {"1.234.4.0377", "1.234.4.255"},
      {"1.2.3.00x0", ""},
      {"10.192.95.89 xy", "10.192.95.89"},
      {"10.192.95.89 xyz", ""},
      {"1.2.3.0x0", "1.2.3.0"},
      {"1.2.3.4", "1.2.3.4"},
  };

  // Outer dots go, inner runs shrink to one, and letters become lower-case while the digits of new
  // escapes stay upper-case: 'J' gives "j" but 0x7F gives "%7F".
  v.hostname = {
      {"abcd123;[]", "abcd123;[]"},
      {"abc.123", "abc.123"},
      {"abc..123", "abc.123"},
      {"trailing.", "trailing"},
      {"i love trailing dots....", "i%20love%20trailing%20dots"},
      {".leading", "leading"},
      {"..leading", "leading"},
      {".dots.", "dots"},
      {".both.", "both"},
      {".both..", "both"},
      {"..both.", "both"},
      {"..both..", "both"},
      {"..a.b.c.d..", "a.b.c.d"},
      {"..127.0.0.1..", "127.0.0.1"},
      {"asdf!@#$a", "asdf!@#$a"},
      {"AB CD 12354", "ab%20cd%2012354"},
      {std::string("\x01\x02\x03\x04J\x7F", 6), "%01%02%03%04j%7F"},
      {"<>.AS/-+", "<>.as/-+"},
      {"%00", "%00"},
  };

  v.longHostnameLength = 153600;
  return v;
}

// Returns 0 when the counted checks all passed, and 1 on a mismatch or a failed shutdown.
// Resetting the counters lets one process call it repeatedly.
int RunUrlKeyTests(const UrlKeyVectors& vectors, FILE* out) {
  sOut = out;
  gTotalTests = 0;
  gPassedTests = 0;

  fprintf(sOut, "Running %s tests...\n", kRunLabel);

  nsIServiceManager* servMan = nullptr;
  nsresult rv = NS_InitORVEX2(&servMan, nullptr, nullptr);
  if (NS_FAILED(rv)) {
    fail("NS_InitORVEX2 returned failure code 0x%x", rv);
    // A null servMan makes the end of the run skip both the release and the shutdown.
    servMan = nullptr;
  }

  TestUnescape(vectors);
  TestEnc(vectors);
  TestCanonicalize(vectors);
  TestCanonicalNum(vectors);
  TestParseIPAddress(vectors);
  TestHostname(vectors);
  TestLongHostname(vectors);
  TestFragmentSet();

  if (gPassedTests == gTotalTests) passed(kPassName);
  fprintf(sOut, "%d of %d tests passed\n", gPassedTests, gTotalTests);
  // Settled before shutdown, which can still turn the result into 1 through its own return below.
  int status = gPassedTests != gTotalTests ? 1 : 0;

  if (servMan) {
    // The reference from startup is given up before shutdown, so there is none left to hand over
    // and nullptr is passed. The utility objects were local to the test functions and are gone by
    // now.
    NS_RELEASE(servMan);
    rv = NS_ShutdownORVEX(nullptr);
    if (NS_FAILED(rv)) {
      fail("ORVEX shutdown failed with code 0x%x", rv);
      fflush(sOut);
      return 1;
    }
  }

  fprintf(sOut, "Finished running %s tests.\n", kRunLabel);
  fflush(sOut);
  return status;
}
