// URL records: the parsed form of URL text, the parser that makes them and
// the serializer that turns them back into text.
//
// The parser follows the browsers' URL parsing rules (the living URL
// standard): the special schemes http, https, ws, wss, ftp and file get an
// authority with a parsed host (IDNA via libidn2, IPv4 number forms, IPv6 in
// brackets); every other scheme gets an opaque host or an opaque path.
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
#include <vector>

// Copyable value type; the parser fills a fresh one.
struct nsURLRecord {
  std::string scheme;                 // lower case, without ':'
  std::string username;               // percent-encoded
  std::string password;               // percent-encoded
  bool hasHost = false;               // host is null when false
  std::string host;                   // serialized: "[v6]", dotted quad, domain or opaque host
  int32_t port = -1;                  // -1: no port (or the scheme's default)
  bool hasOpaquePath = false;         // "about:blank", "mailto:x", ...
  std::string opaquePath;             // used when hasOpaquePath
  std::vector<std::string> path;      // segments, used otherwise
  bool hasQuery = false;
  std::string query;                  // without '?'
  bool hasFragment = false;
  std::string fragment;               // without '#'

  bool IsSpecial() const;
  // Path, then "?query", then "#fragment": the part of the URL after the host.
  std::string PathQueryFragment() const;
  // The serialized path alone ("/a/b", or the opaque path).
  std::string SerializedPath() const;
  // The whole URL as text.
  std::string Serialize(bool excludeFragment = false) const;
};

// Why a parse failed; kOk on success.
enum class nsURLParseError {
  kOk = 0,
  kMissingScheme,      // no scheme and no usable base
  kHostMissing,        // special URL with an empty host, or "user@" with nothing after it
  kInvalidHost,        // forbidden code point, IDNA failure, bad IPv4/IPv6 form
  kInvalidPort,        // non-digit or greater than 65535
  kTooLong,            // input longer than kMaxURLLength
};

// Longest URL text the parser takes: bounded so that a single call cannot be
// made to allocate without limit.
inline constexpr size_t kMaxURLLength = 16 * 1024 * 1024;

// Parses input, relative to base when base is not null. On success *out
// holds the record; on failure *out is unspecified.
nsURLParseError NS_ParseURLRecord(std::string_view input, const nsURLRecord* base,
                                  nsURLRecord* out);

// The host parser alone: percent-decodes, applies IDNA, checks forbidden
// code points, recognizes IPv4 and IPv6 forms and serializes the result into
// *out. isOpaque selects the rules of non-special schemes.
nsURLParseError NS_ParseURLHost(std::string_view input, bool isOpaque, std::string* out);

// Returns the default port of a special scheme, or -1.
int32_t NS_URLDefaultPort(std::string_view scheme);

#endif  // nsURLRecord_h__
