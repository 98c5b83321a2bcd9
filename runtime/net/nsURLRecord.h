// URL records: the parsed form of URL text, the parser that makes them, the
// setters that change one part of them and the host parser they use.
//
// The parser follows the browsers' URL parsing rules (the living URL
// standard): the special schemes http, https, ws, wss, ftp and file get an
// authority with a parsed host (UTS #46 processing through ICU for names
// that are not plain ASCII, IPv4 number forms, IPv6 in brackets); every
// other scheme gets an opaque host or an opaque path.
//
// Input is UTF-8 text; invalid UTF-8 sequences are read as U+FFFD. Output is
// always ASCII. Plain C++ types only, so the parser can be used and tested
// without the component runtime.
//
// Internal to orvex_net: programs get URIs from the IO service (nsIURI);
// the parser's tests and fuzzers reach this header through
// orvex_net_detail.
#ifndef nsURLRecord_h__
#define nsURLRecord_h__

#include <cstdint>
#include <string>
#include <string_view>

// Copyable value type; the parser fills a fresh one. The record keeps the
// serialized URL and where each component lies in it, so serializing costs
// nothing and each component is a view of the one string:
//   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."]
//   path ["?" query] ["#" fragment]
// ("/." keeps a path that starts with "//" from being read as an authority
// when there is no host; it belongs to no component).
struct nsURLRecord {
  static constexpr uint32_t kNone = UINT32_MAX;

  std::string href;
  uint32_t schemeEnd = 0;          // href[schemeEnd] == ':'
  uint32_t usernameEnd = 0;        // username is [schemeEnd + 3, usernameEnd) with a host
  uint32_t hostStart = 0;          // '@' at hostStart - 1 when there is userinfo
  uint32_t hostEnd = 0;
  uint32_t pathStart = 0;
  uint32_t queryStart = kNone;     // index of '?'
  uint32_t fragmentStart = kNone;  // index of '#'
  int32_t port = -1;               // -1: no port (or the scheme's default)
  bool hasHost = false;            // host is null when false
  bool hasOpaquePath = false;      // "about:blank", "mailto:x", ...

  // Back to the empty record; the text keeps its storage for reuse.
  void Clear() {
    href.clear();
    schemeEnd = usernameEnd = hostStart = hostEnd = pathStart = 0;
    queryStart = fragmentStart = kNone;
    port = -1;
    hasHost = hasOpaquePath = false;
  }

  bool IsSpecial() const;
  const std::string& Href() const { return href; }
  std::string_view Scheme() const { return View(0, schemeEnd); }  // lower case, without ':'
  std::string_view Username() const;                             // percent-encoded
  std::string_view Password() const;                             // percent-encoded
  // Serialized host: "[v6]", dotted quad, domain or opaque host; empty when
  // there is none.
  std::string_view Host() const { return View(hostStart, hostEnd); }
  int32_t Port() const { return port; }
  bool HasHost() const { return hasHost; }
  bool HasOpaquePath() const { return hasOpaquePath; }
  bool HasQuery() const { return queryStart != kNone; }
  bool HasFragment() const { return fragmentStart != kNone; }
  // The serialized path ("/a/b", or the opaque path).
  std::string_view Path() const { return View(pathStart, PathEnd()); }
  std::string_view Query() const;     // without '?'
  std::string_view Fragment() const;  // without '#'
  // Path, then "?query", then "#fragment": the part of the URL after the host.
  std::string_view PathQueryFragment() const { return View(pathStart, Size()); }
  std::string_view HrefWithoutFragment() const { return View(0, QueryEnd()); }
  // The whole URL as text.
  std::string Serialize(bool excludeFragment = false) const {
    return std::string(excludeFragment ? HrefWithoutFragment() : std::string_view(href));
  }

 private:
  uint32_t Size() const { return static_cast<uint32_t>(href.size()); }
  uint32_t QueryEnd() const { return fragmentStart != kNone ? fragmentStart : Size(); }
  uint32_t PathEnd() const { return queryStart != kNone ? queryStart : QueryEnd(); }
  std::string_view View(uint32_t from, uint32_t to) const {
    return std::string_view(href).substr(from, to - from);
  }
};

// Why a parse failed; kOk on success.
enum class nsURLParseError {
  kOk = 0,
  kMissingScheme,      // no scheme and no usable base
  kHostMissing,        // special URL with an empty host, or "user@" with nothing after it
  kInvalidHost,        // forbidden code point, IDNA failure, bad IPv4/IPv6 form
  kInvalidPort,        // non-digit or greater than 65535
  kTooLong,            // input longer than kMaxURLLength
  kInvalidScheme,      // a setter's scheme that does not start with a letter or holds
                       // other than letters, digits, '+', '-' and '.'
};

// Longest URL text the parser takes: bounded so that a single call cannot be
// made to allocate without limit (and every offset fits 32 bits).
inline constexpr size_t kMaxURLLength = 16 * 1024 * 1024;

// Parses input, relative to base when base is not null. On success *out
// holds the record; on failure *out is unspecified. base and out must be
// different records.
nsURLParseError NS_ParseURLRecord(std::string_view input, const nsURLRecord* base,
                                  nsURLRecord* out);

// The host parser alone: percent-decodes, applies IDNA, checks forbidden
// code points, recognizes IPv4 and IPv6 forms and serializes the result into
// *out. isOpaque selects the rules of non-special schemes.
nsURLParseError NS_ParseURLHost(std::string_view input, bool isOpaque, std::string* out);

// The host for display: each "xn--" label of an ASCII host in Unicode
// (UTF-8), as UTS #46 ToUnicode gives it; other hosts unchanged.
std::string NS_URLHostForDisplay(std::string_view asciiHost);

// The parts of a URL that can be set one by one, each as the URL
// standard's setter of the same name sets it.
enum class nsURLPart {
  kHref,      // the whole URL, parsed afresh
  kProtocol,  // the scheme; text after a ':' is ignored
  kUsername,  // percent-encoded as given
  kPassword,
  kHost,      // host and an optional ":port"
  kHostname,  // host alone
  kPort,      // leading digits; "" removes the port
  kPathname,
  kSearch,    // one leading '?' is dropped; "" removes the query
  kHash,      // one leading '#' is dropped; "" removes the fragment
};

// Sets one part of *url from value (UTF-8). kOk when the part was set, and
// also when the URL standard's rules keep the URL as it is (a special
// scheme cannot become a non-special one, a URL without a host has no
// username, an opaque path cannot be set, ...). A failure leaves *url as it
// was, with one exception that the rules make: kHost with a valid host but
// a bad port (kInvalidPort) sets the host and keeps the old port.
nsURLParseError NS_SetURLPart(nsURLRecord* url, nsURLPart part, std::string_view value);

// Returns the default port of a special scheme, or -1.
int32_t NS_URLDefaultPort(std::string_view scheme);

#endif  // nsURLRecord_h__
