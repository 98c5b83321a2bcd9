// The URL parser on its own: tables of URL text and what it parses to.
#include <gtest/gtest.h>

#include <string>

#include "nsURLRecord.h"

namespace {

struct ParseCase {
  const char* input;
  const char* base;  // null: no base
  const char* href;  // null: the text must be rejected
  const char* host;  // ASCII host as serialized ("" for none)
  const char* pathQueryFragment;
};

// Cases written from the parsing rules: one per rule, plus the traps.
const ParseCase kCases[] = {
    // Normalization of scheme, host, default port and path.
    {"http://example.com", nullptr, "http://example.com/", "example.com", "/"},
    {"  HTTP://Example.COM:80/a/../b/./c?x=1#frag \x01", nullptr,
     "http://example.com/b/c?x=1#frag", "example.com", "/b/c?x=1#frag"},
    {"https://h.com:443/", nullptr, "https://h.com/", "h.com", "/"},
    {"ftp://h.com:21/f", nullptr, "ftp://h.com/f", "h.com", "/f"},
    {"ws://h.com:81/", nullptr, "ws://h.com:81/", "h.com", "/"},
    {"http://host:0000000000000000000080/", nullptr, "http://host/", "host", "/"},
    // Tabs and newlines anywhere are dropped.
    {"ht\ttp://exa\nmple.com/p\rq", nullptr, "http://example.com/pq", "example.com", "/pq"},
    // Backslashes read as slashes; extra slashes after the scheme skipped.
    {"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b", "example.com", "/a/b"},
    {"http:////example.com/", nullptr, "http://example.com/", "example.com", "/"},
    {"http:///path", nullptr, "http://path/", "path", "/"},
    {"http:example.com/", nullptr, "http://example.com/", "example.com", "/"},
    // Percent-encoding of path, query and fragment; a stray '%' is kept.
    {"http://h/a b/%/c?q r'\"#f g`", nullptr, "http://h/a%20b/%/c?q%20r%27%22#f%20g%60", "h",
     "/a%20b/%/c?q%20r%27%22#f%20g%60"},
    {"http://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", nullptr, "http://h/%C3%A9?%C3%A9#%C3%A9", "h",
     "/%C3%A9?%C3%A9#%C3%A9"},
    {"http://h/{x}^|", nullptr, "http://h/%7Bx%7D%5E|", "h", "/%7Bx%7D%5E|"},
    {"foo://h/^?^#^", nullptr, "foo://h/%5E?^#^", "h", "/%5E?^#^"},
    // Invalid UTF-8 is read as U+FFFD.
    {"http://h/\xFF", nullptr, "http://h/%EF%BF%BD", "h", "/%EF%BF%BD"},
    // Dot segments, the %2e forms included.
    {"http://h/%2e%2E/x/.%2e/y/%2e", nullptr, "http://h/y/", "h", "/y/"},
    {"http://h/a/b/..", nullptr, "http://h/a/", "h", "/a/"},
    {"http://h/../../..", nullptr, "http://h/", "h", "/"},
    {"http://h/a/./b/.", nullptr, "http://h/a/b/", "h", "/a/b/"},
    // Hosts: percent-decoded, lower-cased, IDNA.
    {"http://ex%41mple.com/", nullptr, "http://example.com/", "example.com", "/"},
    {"http://m\xC3\xBCnchen.de/", nullptr, "http://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de", "/"},
    {"http://XN--MNCHEN-3YA.de/", nullptr, "http://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de", "/"},
    {"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", nullptr, "http://ex.com/", "ex.com", "/"},
    {"http://ab--cd.com/", nullptr, "http://ab--cd.com/", "ab--cd.com", "/"},
    {"http://ab--c.\xC3\xBC/", nullptr, "http://ab--c.xn--tda/", "ab--c.xn--tda", "/"},
    {"http://a\xE3\x80\x82" "B.\xC3\xBC/", nullptr, "http://a.b.xn--tda/", "a.b.xn--tda", "/"},
    {"http://%C3%BC.com/", nullptr, "http://xn--tda.com/", "xn--tda.com", "/"},
    {"http://a.b.c./", nullptr, "http://a.b.c./", "a.b.c.", "/"},
    {"http://under_score.com/", nullptr, "http://under_score.com/", "under_score.com", "/"},
    // ASCII names are only lower-cased: no IDNA rules for "xn--" labels.
    {"http://a.b.c.XN--pokxncvks", nullptr, "http://a.b.c.xn--pokxncvks/", "a.b.c.xn--pokxncvks",
     "/"},
    {"https://xn--/", nullptr, "https://xn--/", "xn--", "/"},
    // Names that need mapping go through UTS #46 (symbols are allowed).
    {"http://\xE2\x99\xA5.net/", nullptr, "http://xn--g6h.net/", "xn--g6h.net", "/"},
    {"http://-\xE2\x80\xA0/", nullptr, "http://xn----xhn/", "xn----xhn", "/"},
    // The parser's own UTS #46 mapping (Unicode 17), not the system ICU's:
    // capital sharp s maps to sharp s, Georgian capitals to small letters,
    // the Hangul fillers are ignored, CJK Extension J is valid; unassigned
    // code points are still refused.
    {"http://\xE1\xBA\x9E.com/", nullptr, "http://xn--zca.com/", "xn--zca.com", "/"},
    {"http://\xE1\x82\xBA.com/", nullptr, "http://xn--ilj.com/", "xn--ilj.com", "/"},
    {"http://a\xE1\x85\xA0" "b.com/", nullptr, "http://ab.com/", "ab.com", "/"},
    {"http://\xF0\xB2\xAE\x9A" "9\xEA\x8D\xA9\xE1\x9F\x93.ss/", nullptr,
     "http://xn--9-i0j5967eg3qz.ss/", "xn--9-i0j5967eg3qz.ss", "/"},
    {"http://\xCD\xB8.com/", nullptr, nullptr, nullptr, nullptr},
    // IPv4 number forms.
    {"http://1.2.3.4/", nullptr, "http://1.2.3.4/", "1.2.3.4", "/"},
    {"http://0x7f.1/", nullptr, "http://127.0.0.1/", "127.0.0.1", "/"},
    {"http://0300.0250.0.1", nullptr, "http://192.168.0.1/", "192.168.0.1", "/"},
    {"http://4294967295/", nullptr, "http://255.255.255.255/", "255.255.255.255", "/"},
    {"http://127.0.0.1./", nullptr, "http://127.0.0.1/", "127.0.0.1", "/"},
    {"http://0x/", nullptr, "http://0.0.0.0/", "0.0.0.0", "/"},
    {"http://1.0x100/", nullptr, "http://1.0.1.0/", "1.0.1.0", "/"},
    // IPv6.
    {"http://[::1]:8080/", nullptr, "http://[::1]:8080/", "[::1]", "/"},
    {"http://[1:0:0:2::3:0]/", nullptr, "http://[1::2:0:0:3:0]/", "[1::2:0:0:3:0]", "/"},
    {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]", "/"},
    {"http://[0:0:0:0:0:0:0:0]/", nullptr, "http://[::]/", "[::]", "/"},
    {"http://[ABCD:0:1:0:0:0:0:0]/", nullptr, "http://[abcd:0:1::]/", "[abcd:0:1::]", "/"},
    // Userinfo and port.
    {"http://user:pa:ss@host.com:0021/", nullptr, "http://user:pa%3Ass@host.com:21/", "host.com",
     "/"},
    {"http://a@b@c/", nullptr, "http://a%40b@c/", "c", "/"},
    {"http://@host/", nullptr, "http://host/", "host", "/"},
    // file URLs.
    {"file:///etc/passwd", nullptr, "file:///etc/passwd", "", "/etc/passwd"},
    {"file://localhost/etc/x", nullptr, "file:///etc/x", "", "/etc/x"},
    {"file://Server/share", nullptr, "file://server/share", "server", "/share"},
    {"file:///C|/foo/../../bar", nullptr, "file:///C:/bar", "", "/C:/bar"},
    {"file:c:\\foo\\bar", nullptr, "file:///c:/foo/bar", "", "/c:/foo/bar"},
    // Other schemes: opaque paths and opaque hosts.
    {"about:blank", nullptr, "about:blank", "", "blank"},
    {"mailto:someone@example.com", nullptr, "mailto:someone@example.com", "", "someone@example.com"},
    {"javascript:a( 1 )#x", nullptr, "javascript:a( 1 )#x", "", "a( 1 )#x"},
    {"data:text/plain, x?y", nullptr, "data:text/plain, x?y", "", "text/plain, x?y"},
    {"foo://Host/x", nullptr, "foo://Host/x", "Host", "/x"},
    {"foo:/a//b", nullptr, "foo:/a//b", "", "/a//b"},
    {"foo:////x", nullptr, "foo:////x", "", "//x"},
    // Relative references.
    {"a/b", "http://h.com/x/y", "http://h.com/x/a/b", "h.com", "/x/a/b"},
    {"../z?q", "http://h.com/x/y", "http://h.com/z?q", "h.com", "/z?q"},
    {"//other/p", "https://h.com/x", "https://other/p", "other", "/p"},
    {"?q", "file:///a/b", "file:///a/b?q", "", "/a/b?q"},
    {"#f", "about:blank", "about:blank#f", "", "blank#f"},
    {"", "http://h.com/x?y#z", "http://h.com/x?y", "h.com", "/x?y"},
    {"http:p", "http://h.com/x/y", "http://h.com/x/p", "h.com", "/x/p"},
    {"\\\\h2\\p", "http://h.com/", "http://h2/p", "h2", "/p"},
    {"x", "file:///a/b", "file:///a/x", "", "/a/x"},
    {"C|/d", "file:///a/b", "file:///C:/d", "", "/C:/d"},
    {"#f", "file:///a/b?x", "file:///a/b?x#f", "", "/a/b?x#f"},
    {"", "file:///a/b?x", "file:///a/b?x", "", "/a/b?x"},
    {"/x", "file:///C:/a", "file:///C:/x", "", "/C:/x"},
    {"//srv/x", "file:///a/b", "file://srv/x", "srv", "/x"},

    // Rejected text.
    {"", nullptr, nullptr, nullptr, nullptr},
    {"   ", nullptr, nullptr, nullptr, nullptr},
    {"no scheme here", nullptr, nullptr, nullptr, nullptr},
    {"x", "about:blank", nullptr, nullptr, nullptr},
    {"http://", nullptr, nullptr, nullptr, nullptr},
    {"http://a@/", nullptr, nullptr, nullptr, nullptr},
    {"http://exa mple.com/", nullptr, nullptr, nullptr, nullptr},
    {"http://exa%mple.com/", nullptr, nullptr, nullptr, nullptr},
    {"http://exa%20mple.com/", nullptr, nullptr, nullptr, nullptr},
    {"http://exa<mple.com/", nullptr, nullptr, nullptr, nullptr},
    {"http://exa^mple.com/", nullptr, nullptr, nullptr, nullptr},
    {"http://ex%00ample.com/", nullptr, nullptr, nullptr, nullptr},
    {"http://%zz/", nullptr, nullptr, nullptr, nullptr},
    {"http://4294967296/", nullptr, nullptr, nullptr, nullptr},
    {"http://99999999999999999999999/", nullptr, nullptr, nullptr, nullptr},
    {"http://1.2.3.4.5/", nullptr, nullptr, nullptr, nullptr},
    {"http://256.1.1.1/", nullptr, nullptr, nullptr, nullptr},
    {"http://foo.09/", nullptr, nullptr, nullptr, nullptr},
    {"http://[::1/", nullptr, nullptr, nullptr, nullptr},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr, nullptr, nullptr},
    {"http://[1::2::3]/", nullptr, nullptr, nullptr, nullptr},
    {"http://[::1.2.3.256]/", nullptr, nullptr, nullptr, nullptr},
    {"http://[::01.2.3.4]/", nullptr, nullptr, nullptr, nullptr},
    {"http://host:65536/", nullptr, nullptr, nullptr, nullptr},
    {"http://host:8a/", nullptr, nullptr, nullptr, nullptr},
    {"http://xn--a.\xC3\xBC/", nullptr, nullptr, nullptr, nullptr},
    {"http://%C3.com/", nullptr, nullptr, nullptr, nullptr},
    {"http://\xC3\xBC.a b/", nullptr, nullptr, nullptr, nullptr},
    {"foo://ho st/x", nullptr, nullptr, nullptr, nullptr},
    {"file://ho st/x", nullptr, nullptr, nullptr, nullptr},
};

TEST(url_parser, TableOfCases) {
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(std::string("input: ") + c.input + (c.base ? std::string(" base: ") + c.base : ""));
    nsURLRecord base;
    if (c.base) {
      ASSERT_EQ(NS_ParseURLRecord(c.base, nullptr, &base), nsURLParseError::kOk);
    }
    nsURLRecord url;
    nsURLParseError err = NS_ParseURLRecord(c.input, c.base ? &base : nullptr, &url);
    if (!c.href) {
      EXPECT_NE(err, nsURLParseError::kOk);
      continue;
    }
    ASSERT_EQ(err, nsURLParseError::kOk);
    EXPECT_EQ(url.Serialize(), c.href);
    EXPECT_EQ(url.Host(), c.host);
    EXPECT_EQ(url.PathQueryFragment(), c.pathQueryFragment);
  }
}

TEST(url_parser, SerializedFormParsesToItself) {
  for (const ParseCase& c : kCases) {
    if (!c.href) continue;
    SCOPED_TRACE(c.href);
    nsURLRecord url;
    ASSERT_EQ(NS_ParseURLRecord(c.href, nullptr, &url), nsURLParseError::kOk);
    EXPECT_EQ(url.Serialize(), c.href);
  }
}

TEST(url_parser, FailureReasons) {
  struct {
    const char* input;
    nsURLParseError error;
  } const kReasons[] = {
      {"nothing", nsURLParseError::kMissingScheme},
      {"http://", nsURLParseError::kHostMissing},
      {"http://a b/", nsURLParseError::kInvalidHost},
      {"http://a:99999/", nsURLParseError::kInvalidPort},
  };
  for (const auto& r : kReasons) {
    nsURLRecord url;
    EXPECT_EQ(NS_ParseURLRecord(r.input, nullptr, &url), r.error) << r.input;
  }
}

TEST(url_parser, EmbeddedNulIsEncodedInPathAndRejectedInHost) {
  std::string path("http://h/a\0b", 12);
  nsURLRecord url;
  ASSERT_EQ(NS_ParseURLRecord(path, nullptr, &url), nsURLParseError::kOk);
  EXPECT_EQ(url.Serialize(), "http://h/a%00b");
  std::string host("http://a\0b/", 11);
  EXPECT_EQ(NS_ParseURLRecord(host, nullptr, &url), nsURLParseError::kInvalidHost);
}

TEST(url_parser, LongHostsAndPaths) {
  std::string longHost = "http://" + std::string(64 * 1024, 'a') + ".com/";
  nsURLRecord url;
  ASSERT_EQ(NS_ParseURLRecord(longHost, nullptr, &url), nsURLParseError::kOk);
  EXPECT_EQ(url.Host().size(), 64u * 1024 + 4);

  std::string longPath = "http://h/";
  for (int i = 0; i < 20000; ++i) longPath += "a/../";
  ASSERT_EQ(NS_ParseURLRecord(longPath, nullptr, &url), nsURLParseError::kOk);
  EXPECT_EQ(url.Serialize(), "http://h/");

  // No DNS length limit applies to names through UTS #46 either; only
  // labels too long for ICU's Punycode encoder (about 1000 code points)
  // are refused.
  std::string nonASCIIHost = "http://" + std::string(200, 'a') + "\xC3\xA9/";
  ASSERT_EQ(NS_ParseURLRecord(nonASCIIHost, nullptr, &url), nsURLParseError::kOk);
  EXPECT_EQ(url.Host().substr(0, 205), "xn--" + std::string(200, 'a') + "-");
  nonASCIIHost = "http://" + std::string(64 * 1024, 'a') + "\xC3\xA9/";
  EXPECT_EQ(NS_ParseURLRecord(nonASCIIHost, nullptr, &url), nsURLParseError::kInvalidHost);
}

TEST(url_parser, HostParserAlone) {
  struct {
    const char* in;
    bool opaque;
    const char* out;  // null: rejected
  } const kHosts[] = {
      {"EXAMPLE.com", false, "example.com"},
      {"EXAMPLE.com", true, "EXAMPLE.com"},
      {"0x7F.0.0.1", false, "127.0.0.1"},
      {"[::]", false, "[::]"},
      {"a%zz", true, "a%zz"},
      {"a%zz", false, nullptr},
      {"\xC3\xA9", true, "%C3%A9"},
      {"a|b", true, nullptr},
  };
  for (const auto& h : kHosts) {
    std::string out;
    nsURLParseError err = NS_ParseURLHost(h.in, h.opaque, &out);
    if (!h.out) {
      EXPECT_NE(err, nsURLParseError::kOk) << h.in;
    } else {
      EXPECT_EQ(err, nsURLParseError::kOk) << h.in;
      EXPECT_EQ(out, h.out) << h.in;
    }
  }
}

}  // namespace
