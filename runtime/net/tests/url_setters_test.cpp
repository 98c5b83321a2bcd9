// Setting one part of a URL record: a table of cases, one or two per rule
// of the setters, each checked for its text, its status and for offsets
// that match a fresh parse of the text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "nsURLRecord.h"

namespace {

using E = nsURLParseError;
using P = nsURLPart;

struct SetCase {
  const char* url;
  P part;
  const char* value;
  const char* href;  // the URL afterwards
  E status;
};

const SetCase kCases[] = {
    // Scheme: lower-cased, text from ':' on ignored, tabs and newlines dropped.
    {"http://a/", P::kProtocol, "HT\tTPS:rest", "https://a/", E::kOk},
    // The new scheme's default port goes.
    {"http://a:443/", P::kProtocol, "https", "https://a/", E::kOk},
    {"https://a:80/", P::kProtocol, "ws", "ws://a/", E::kOk},
    // Special and non-special do not swap; kept without a failure.
    {"http://a/", P::kProtocol, "b", "http://a/", E::kOk},
    {"b://a", P::kProtocol, "http", "b://a", E::kOk},
    // Into "file" only without userinfo and port; out of it only with a host.
    {"http://u@a/", P::kProtocol, "file", "http://u@a/", E::kOk},
    {"http://a:81/", P::kProtocol, "file", "http://a:81/", E::kOk},
    {"http://a/x", P::kProtocol, "file", "file://a/x", E::kOk},
    {"file:///x", P::kProtocol, "http", "file:///x", E::kOk},
    {"file://h/x", P::kProtocol, "https", "https://h/x", E::kOk},
    // Not a scheme: refused; nothing is trimmed from a setter's value.
    {"http://a/", P::kProtocol, "0b", "http://a/", E::kInvalidScheme},
    {"http://a/", P::kProtocol, "ht tp", "http://a/", E::kInvalidScheme},
    {"http://a/", P::kProtocol, " https", "http://a/", E::kInvalidScheme},
    {"http://a/", P::kProtocol, "", "http://a/", E::kInvalidScheme},

    // Userinfo: percent-encoded as given (tabs too); "" removes a part.
    {"http://a/", P::kUsername, "u s:@", "http://u%20s%3A%40@a/", E::kOk},
    {"http://a/", P::kPassword, "a\tb", "http://:a%09b@a/", E::kOk},
    {"http://u:p@a/", P::kUsername, "", "http://:p@a/", E::kOk},
    {"http://u:p@a/", P::kPassword, "", "http://u@a/", E::kOk},
    {"http://u@a/", P::kUsername, "", "http://a/", E::kOk},
    // Invalid UTF-8 is read as U+FFFD.
    {"http://a/", P::kUsername, "\xFF", "http://%EF%BF%BD@a/", E::kOk},
    // No userinfo without a host, with an empty host, or in a file URL.
    {"sc:/x", P::kUsername, "u", "sc:/x", E::kOk},
    {"sc:///x", P::kPassword, "p", "sc:///x", E::kOk},
    {"file://h/", P::kUsername, "u", "file://h/", E::kOk},
    {"mailto:x", P::kPassword, "p", "mailto:x", E::kOk},

    // Host and port together; path, query and fragment stay.
    {"http://a/p?q#f", P::kHost, "B.com:81/x", "http://b.com:81/p?q#f", E::kOk},
    {"http://a:81/", P::kHost, "b.com", "http://b.com:81/", E::kOk},
    {"http://a:81/", P::kHost, "b.com:80", "http://b.com/", E::kOk},
    {"http://a/", P::kHost, "[::0:1]:8080", "http://[::1]:8080/", E::kOk},
    {"http://a/", P::kHost, "0x7f.1", "http://127.0.0.1/", E::kOk},
    {"http://a/", P::kHost, "m\xC3\xBCnchen.de", "http://xn--mnchen-3ya.de/", E::kOk},
    {"http://a/", P::kHost, "b\n.com", "http://b.com/", E::kOk},
    // A valid host is set even when the port after it is refused.
    {"http://a/", P::kHost, "b.com:65536", "http://b.com/", E::kInvalidPort},
    {"http://a:81/", P::kHost, "b.com:", "http://b.com:81/", E::kInvalidPort},
    {"http://a:81/", P::kHost, "b.com:x", "http://b.com:81/", E::kInvalidPort},
    // Refused hosts change nothing.
    {"http://a/", P::kHost, "", "http://a/", E::kHostMissing},
    {"http://a/", P::kHost, ":80", "http://a/", E::kHostMissing},
    {"http://a/", P::kHost, "b@c", "http://a/", E::kInvalidHost},
    {"http://a/", P::kHost, " b", "http://a/", E::kInvalidHost},
    {"http://a/", P::kHost, "[::1", "http://a/", E::kInvalidHost},
    // Non-special URLs: the empty host is fine unless userinfo or a port
    // would be lost; '\' is no delimiter there, and forbidden.
    {"sc://a/p", P::kHost, "", "sc:///p", E::kOk},
    {"sc://u@a/", P::kHost, "", "sc://u@a/", E::kHostMissing},
    {"sc://a:1/", P::kHost, "", "sc://a:1/", E::kHostMissing},
    {"sc://a/", P::kHost, "b\\c", "sc://a/", E::kInvalidHost},
    // A path-only URL gains a host; "/." before "//" goes, or stays when
    // the host is removed again.
    {"sc:/p", P::kHost, "h", "sc://h/p", E::kOk},
    {"sc:/.//p", P::kHostname, "h", "sc://h//p", E::kOk},
    {"sc:/.//p", P::kHostname, "", "sc:////p", E::kOk},
    // Opaque paths gain no host.
    {"mailto:x", P::kHost, "h", "mailto:x", E::kOk},
    // File URLs: "localhost" and "" are the empty host; no port.
    {"file://h/x", P::kHost, "localhost", "file:///x", E::kOk},
    {"file://h/x", P::kHost, "", "file:///x", E::kOk},
    {"file://h/x", P::kHost, "g:1", "file://h/x", E::kInvalidHost},
    {"file://h/x", P::kHost, "C:", "file://h/x", E::kInvalidHost},
    // The hostname setter refuses any port.
    {"http://a:81/", P::kHostname, "b:82", "http://a:81/", E::kInvalidHost},
    {"http://a/x", P::kHostname, "b/c", "http://b/x", E::kOk},

    // Port: leading digits; "" removes it; the default port is no port.
    {"http://a/", P::kPort, "8080abc", "http://a:8080/", E::kOk},
    {"http://a:81/", P::kPort, "", "http://a/", E::kOk},
    {"http://a:81/", P::kPort, "00080", "http://a/", E::kOk},
    {"sc://a/", P::kPort, "80", "sc://a:80/", E::kOk},
    {"http://a:81/", P::kPort, "\t82\n", "http://a:82/", E::kOk},
    {"http://a:81/", P::kPort, "abc", "http://a:81/", E::kInvalidPort},
    {"http://a:81/", P::kPort, " 82", "http://a:81/", E::kInvalidPort},
    {"http://a:81/", P::kPort, "65536", "http://a:81/", E::kInvalidPort},
    {"http://a:81/", P::kPort, "\t", "http://a:81/", E::kInvalidPort},
    {"file://h/", P::kPort, "8", "file://h/", E::kOk},
    {"sc:///", P::kPort, "8", "sc:///", E::kOk},

    // Path: dot segments resolved, '?' and '#' encoded, query and fragment
    // kept.
    {"http://a/x?q#f", P::kPathname, "b c/../d?e#f", "http://a/d%3Fe%23f?q#f", E::kOk},
    {"http://a/x", P::kPathname, "/a/%2e%2E", "http://a/", E::kOk},
    {"http://a/x", P::kPathname, "\\a\\b", "http://a/a/b", E::kOk},
    {"sc://h/x", P::kPathname, "\\a", "sc://h/\\a", E::kOk},
    {"http://a/x", P::kPathname, "a\tb", "http://a/ab", E::kOk},
    // Emptied: "/" for special URLs and URLs without a host, else nothing.
    {"http://a/x", P::kPathname, "", "http://a/", E::kOk},
    {"sc://h/x", P::kPathname, "", "sc://h", E::kOk},
    {"sc:/x", P::kPathname, "", "sc:/", E::kOk},
    // "//" at the start of a path without a host is written after "/.".
    {"sc:/x", P::kPathname, "//p", "sc:/.//p", E::kOk},
    {"sc://h/x", P::kPathname, "//p", "sc://h//p", E::kOk},
    {"file:///x", P::kPathname, "c|/y", "file:///c:/y", E::kOk},
    {"mailto:x", P::kPathname, "/y", "mailto:x", E::kOk},

    // Query: one '?' dropped, '#' encoded, "" removes it, "?" empties it.
    {"http://a/p?x#f", P::kSearch, "y z", "http://a/p?y%20z#f", E::kOk},
    {"http://a/p", P::kSearch, "??x", "http://a/p??x", E::kOk},
    {"http://a/p", P::kSearch, "a#b", "http://a/p?a%23b", E::kOk},
    {"http://a/p?x#f", P::kSearch, "", "http://a/p#f", E::kOk},
    {"http://a/p#f", P::kSearch, "?", "http://a/p?#f", E::kOk},
    {"http://a/p", P::kSearch, "'", "http://a/p?%27", E::kOk},
    {"sc://a/p", P::kSearch, "'", "sc://a/p?'", E::kOk},
    {"mailto:x", P::kSearch, "q", "mailto:x?q", E::kOk},
    // An opaque path's space before a removed query stays encoded.
    {"sc:space  ?q#f", P::kSearch, "", "sc:space %20#f", E::kOk},

    // Fragment: one '#' dropped, "" removes it.
    {"http://a/p#x", P::kHash, "", "http://a/p", E::kOk},
    {"http://a/p", P::kHash, "##x", "http://a/p##x", E::kOk},
    {"http://a/p?q", P::kHash, "a b`\x01", "http://a/p?q#a%20b%60%01", E::kOk},
    {"about:blank", P::kHash, "x", "about:blank#x", E::kOk},
    {"sc:space  ?q#f", P::kHash, "", "sc:space %20?q", E::kOk},

    // The whole URL, parsed afresh.
    {"http://a/", P::kHref, "HTTP://B:80", "http://b/", E::kOk},
    {"http://a/", P::kHref, "b", "http://a/", E::kMissingScheme},
};

// The offsets of a's text are those of a fresh parse of that text.
void ExpectSameRecord(const nsURLRecord& a, const nsURLRecord& b, const std::string& what) {
  EXPECT_EQ(a.href, b.href) << what;
  EXPECT_EQ(a.schemeEnd, b.schemeEnd) << what;
  EXPECT_EQ(a.usernameEnd, b.usernameEnd) << what;
  EXPECT_EQ(a.hostStart, b.hostStart) << what;
  EXPECT_EQ(a.hostEnd, b.hostEnd) << what;
  EXPECT_EQ(a.pathStart, b.pathStart) << what;
  EXPECT_EQ(a.queryStart, b.queryStart) << what;
  EXPECT_EQ(a.fragmentStart, b.fragmentStart) << what;
  EXPECT_EQ(a.port, b.port) << what;
  EXPECT_EQ(a.hasHost, b.hasHost) << what;
  EXPECT_EQ(a.hasOpaquePath, b.hasOpaquePath) << what;
}

TEST(url_setters, TableOfCases) {
  for (const SetCase& c : kCases) {
    std::string what = std::string(c.url) + " part " + std::to_string(static_cast<int>(c.part)) +
                       " = \"" + c.value + "\"";
    nsURLRecord url;
    ASSERT_EQ(NS_ParseURLRecord(c.url, nullptr, &url), E::kOk) << what;
    EXPECT_EQ(NS_SetURLPart(&url, c.part, c.value), c.status) << what;
    EXPECT_EQ(url.Href(), c.href) << what;
    nsURLRecord reparsed;
    ASSERT_EQ(NS_ParseURLRecord(url.Href(), nullptr, &reparsed), E::kOk) << what;
    ExpectSameRecord(url, reparsed, what);
  }
}

// Generated runs of three setters over URLs of every shape, with values
// pieced together from the bytes the rules treat apart: after each step
// the text parses back to the same record, whatever the status was.
// ("localhost" is left out: set as a host before the scheme becomes
// "file", it stays, as the rules say, and reads back as the empty host.)
TEST(url_setters, GeneratedSettersKeepTheTextParsable) {
  const char* urls[] = {"http://a/b?c#d", "http://u:p@a:81/x", "file:///C:/x", "file://h/x",
                        "sc://u@h:1/p?q#f", "sc:/p", "sc:/.//p", "sc:opaque?q#f", "sc:///",
                        "http://[::1]/", "data:space  ?q#f", "sc://h", "file:"};
  const char* pieces[] = {"",  "a",  "/",    "\\",   "?",     "#",    ":",     "@",     "[",
                          "]", ".",  "..",   "%2e", " ",     "\t",   "\x01",  "\xFF",  "\xC3\xA9",
                          "80", "65536", "C:", "c|",  "file",  "http", "sc",    "//",    "0x7f",
                          "%41", "'",   "^",    "xn--", "1.2.3.4"};
  std::mt19937 random(15);
  for (int run = 0; run < 5000; ++run) {
    nsURLRecord url;
    ASSERT_EQ(NS_ParseURLRecord(urls[random() % std::size(urls)], nullptr, &url), E::kOk);
    for (int step = 0; step < 3; ++step) {
      std::string value;
      for (int n = random() % 4; n > 0; --n) value += pieces[random() % std::size(pieces)];
      nsURLPart part = static_cast<nsURLPart>(1 + random() % 9);  // all but kHref
      std::string what = url.Href() + " part " + std::to_string(static_cast<int>(part)) +
                         " = \"" + value + "\"";
      NS_SetURLPart(&url, part, value);
      nsURLRecord reparsed;
      ASSERT_EQ(NS_ParseURLRecord(url.Href(), nullptr, &reparsed), E::kOk) << what;
      ExpectSameRecord(url, reparsed, what);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Each part read back after a setter: the components, not only the text.
TEST(url_setters, PartsReadBackAfterSetting) {
  nsURLRecord url;
  ASSERT_EQ(NS_ParseURLRecord("sc:/p", nullptr, &url), E::kOk);
  ASSERT_EQ(NS_SetURLPart(&url, P::kHost, "h:8"), E::kOk);
  ASSERT_EQ(NS_SetURLPart(&url, P::kUsername, "u"), E::kOk);
  ASSERT_EQ(NS_SetURLPart(&url, P::kPassword, "pw"), E::kOk);
  ASSERT_EQ(NS_SetURLPart(&url, P::kSearch, "q"), E::kOk);
  ASSERT_EQ(NS_SetURLPart(&url, P::kHash, "f"), E::kOk);
  EXPECT_EQ(url.Href(), "sc://u:pw@h:8/p?q#f");
  EXPECT_EQ(url.Username(), "u");
  EXPECT_EQ(url.Password(), "pw");
  EXPECT_EQ(url.Host(), "h");
  EXPECT_EQ(url.Port(), 8);
  EXPECT_EQ(url.Path(), "/p");
  EXPECT_EQ(url.Query(), "q");
  EXPECT_EQ(url.Fragment(), "f");
  ASSERT_EQ(NS_SetURLPart(&url, P::kProtocol, "other"), E::kOk);
  EXPECT_EQ(url.Href(), "other://u:pw@h:8/p?q#f");
}

// A value, or a result, longer than the parser takes is refused whole.
TEST(url_setters, OverlongValuesAreRefused) {
  nsURLRecord url;
  ASSERT_EQ(NS_ParseURLRecord("http://a/", nullptr, &url), E::kOk);
  EXPECT_EQ(NS_SetURLPart(&url, P::kHash, std::string(kMaxURLLength + 1, 'x')), E::kTooLong);
  // A value of the longest length whose four spaces are written as twelve
  // bytes.
  std::string value(kMaxURLLength - 4, 'a');
  value += "    ";
  EXPECT_EQ(NS_SetURLPart(&url, P::kUsername, value), E::kTooLong);
  EXPECT_EQ(url.Href(), "http://a/");
}

}  // namespace
