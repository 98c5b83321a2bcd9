// Setting one part of a URL record. The parser reads the new part the way
// a setter does (url_override.h); the URL is then written afresh from its
// parts, so that "//", "@", ":port" and the "/." before a path that starts
// with "//" are right whatever changed.
#include <string>

#include "nsURLRecord.h"
#include "url_encode.h"
#include "url_override.h"

namespace net {
namespace {

// A URL as its parts: views into the old record, the override's result or
// an encoded value, all alive while the URL is written.
struct URLParts {
  std::string_view scheme, username, password, host, path, query, fragment;
  int32_t port = -1;
  bool hasHost = false, hasOpaquePath = false, hasQuery = false, hasFragment = false;
};

URLParts PartsOf(const nsURLRecord& url) {
  URLParts p;
  p.scheme = url.Scheme();
  p.username = url.Username();
  p.password = url.Password();
  p.host = url.Host();
  p.path = url.Path();
  p.query = url.Query();
  p.fragment = url.Fragment();
  p.port = url.Port();
  p.hasHost = url.HasHost();
  p.hasOpaquePath = url.HasOpaquePath();
  p.hasQuery = url.HasQuery();
  p.hasFragment = url.HasFragment();
  return p;
}

uint32_t Size(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// Writes the URL of p into *out, with the offsets that the parser gives the
// same text.
void WriteURL(const URLParts& p, nsURLRecord* out) {
  out->Clear();
  std::string& h = out->href;
  h.reserve(p.scheme.size() + p.username.size() + p.password.size() + p.host.size() +
            p.path.size() + p.query.size() + p.fragment.size() + 16);
  h.append(p.scheme);
  out->schemeEnd = Size(h);
  h += ':';
  out->hasHost = p.hasHost;
  out->hasOpaquePath = p.hasOpaquePath;
  if (p.hasHost) {
    h += "//";
    h.append(p.username);
    out->usernameEnd = Size(h);
    if (!p.password.empty()) {
      h += ':';
      h.append(p.password);
    }
    if (!p.username.empty() || !p.password.empty()) h += '@';
    out->hostStart = Size(h);
    h.append(p.host);
    out->hostEnd = Size(h);
    if (p.port >= 0) {
      out->port = p.port;
      h += ':';
      h += std::to_string(p.port);
    }
  } else {
    out->usernameEnd = out->hostStart = out->hostEnd = Size(h);
    // Without "/." the path's "//" would be read back as an authority.
    if (!p.hasOpaquePath && p.path.substr(0, 2) == "//") h += "/.";
  }
  out->pathStart = Size(h);
  h.append(p.path);
  if (p.hasQuery) {
    out->queryStart = Size(h);
    h += '?';
    h.append(p.query);
  }
  if (p.hasFragment) {
    out->fragmentStart = Size(h);
    h += '#';
    h.append(p.fragment);
  }
}

// URLs without a host, with an empty host and file URLs have neither
// userinfo nor a port.
bool CannotHaveUserinfoOrPort(const nsURLRecord& url) {
  return !url.HasHost() || url.Host().empty() || url.Scheme() == "file";
}

// value percent-encoded with the userinfo set; tabs and newlines are
// encoded too, as the value does not go through the parser.
std::string EncodeUserinfo(std::string_view value) {
  std::string out;
  if (IsValidUTF8(value)) {
    AppendEncoded(value, kUserinfoSet, out);
  } else {
    AppendEncoded(SanitizeUTF8(value), kUserinfoSet, out);
  }
  return out;
}

// The query or fragment of a search or hash setter: one leading '?' or '#'
// is dropped, and "" removes the part.
nsURLParseError SetQueryOrFragment(const nsURLRecord& url, OverrideState state,
                                   std::string_view value, OverrideResult* o, bool* present,
                                   std::string_view* text) {
  *present = !value.empty();
  if (value.empty()) return nsURLParseError::kOk;
  bool query = state == OverrideState::kQuery;
  if (value[0] == (query ? '?' : '#')) value.remove_prefix(1);
  nsURLParseError rv = ParseWithOverride(value, url, state, o);
  *text = query ? o->part.Query() : o->part.Fragment();
  return rv;
}

// Host and port of a host or hostname setter, into *parts. The host is set
// even when a port after it is refused.
nsURLParseError SetHost(const nsURLRecord& url, bool withPort, std::string_view value,
                        OverrideResult* o, URLParts* parts, bool* changed) {
  nsURLParseError rv = ParseWithOverride(
      value, url, withPort ? OverrideState::kHost : OverrideState::kHostname, o);
  if (!o->part.HasHost()) return rv;
  *changed = true;
  parts->hasHost = true;
  parts->host = o->part.Host();
  if (o->portSet) parts->port = o->part.Port();
  return rv;
}

// The part of *parts that a setter changes; *changed false when the URL
// stays as it is.
nsURLParseError SetPart(const nsURLRecord& url, nsURLPart part, std::string_view value,
                        OverrideResult* o, std::string* encoded, URLParts* parts,
                        bool* changed) {
  *changed = false;
  nsURLParseError rv = nsURLParseError::kOk;
  switch (part) {
    case nsURLPart::kHref:  // parsed by the caller
      return nsURLParseError::kOk;
    case nsURLPart::kProtocol: {
      std::string input(value);
      input += ':';
      rv = ParseWithOverride(input, url, OverrideState::kSchemeStart, o);
      if (rv != nsURLParseError::kOk || !o->schemeSet) return rv;
      parts->scheme = o->part.Scheme();
      if (parts->port == NS_URLDefaultPort(parts->scheme)) parts->port = -1;
      break;
    }
    case nsURLPart::kUsername:
    case nsURLPart::kPassword:
      if (CannotHaveUserinfoOrPort(url)) return rv;
      *encoded = EncodeUserinfo(value);
      (part == nsURLPart::kUsername ? parts->username : parts->password) = *encoded;
      break;
    case nsURLPart::kHost:
    case nsURLPart::kHostname:
      if (url.HasOpaquePath()) return rv;
      return SetHost(url, part == nsURLPart::kHost, value, o, parts, changed);
    case nsURLPart::kPort:
      if (CannotHaveUserinfoOrPort(url)) return rv;
      if (value.empty()) {
        parts->port = -1;
        break;
      }
      rv = ParseWithOverride(value, url, OverrideState::kPort, o);
      if (rv != nsURLParseError::kOk) return rv;
      parts->port = o->part.Port();
      break;
    case nsURLPart::kPathname:
      if (url.HasOpaquePath()) return rv;
      rv = ParseWithOverride(value, url, OverrideState::kPathStart, o);
      if (rv != nsURLParseError::kOk) return rv;
      parts->path = o->part.Path();
      break;
    case nsURLPart::kSearch:
      rv = SetQueryOrFragment(url, OverrideState::kQuery, value, o, &parts->hasQuery,
                              &parts->query);
      if (rv != nsURLParseError::kOk) return rv;
      break;
    case nsURLPart::kHash:
      rv = SetQueryOrFragment(url, OverrideState::kFragment, value, o, &parts->hasFragment,
                              &parts->fragment);
      if (rv != nsURLParseError::kOk) return rv;
      break;
  }
  *changed = true;
  return rv;
}

}  // namespace
}  // namespace net

nsURLParseError NS_SetURLPart(nsURLRecord* url, nsURLPart part, std::string_view value) {
  if (part == nsURLPart::kHref) {
    nsURLRecord parsed;
    nsURLParseError rv = NS_ParseURLRecord(value, nullptr, &parsed);
    if (rv == nsURLParseError::kOk) *url = std::move(parsed);
    return rv;
  }
  if (value.size() > kMaxURLLength) return nsURLParseError::kTooLong;
  net::OverrideResult override;
  std::string encoded;
  net::URLParts parts = net::PartsOf(*url);
  bool changed = false;
  nsURLParseError rv = net::SetPart(*url, part, value, &override, &encoded, &parts, &changed);
  if (!changed) return rv;
  nsURLRecord result;
  net::WriteURL(parts, &result);
  // Encoding can make a part three times as long as its value.
  if (result.href.size() > kMaxURLLength) return nsURLParseError::kTooLong;
  *url = std::move(result);
  return rv;
}
