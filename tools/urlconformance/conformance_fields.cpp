/*
 * Turns a parsed URL record into the text of one named field, for comparison with a test vector.
 * FieldOf picks the field by name and reads the record's getters, adding the ':', '?' or '#' that
 * goes with it; only origin and searchParams take more work. SearchParams splits the query at '&'
 * and passes each name and value through FormDecode and then FormEncode. Nothing is kept between
 * calls.
 */
#include "conformance_fields.h"

#include <string_view>

namespace urlconformance {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form data decoding of one name or value: '+' is a space, "%XX" a byte.
std::string FormDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      // Both digits must lie inside s and be hex; otherwise the '%' is copied as it stands, so
      // "%4" and "%zz" come out unchanged.
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      // The byte goes straight to out and is not looked at again: "%2B" gives 2 * 16 + 11 = 43, a
      // '+' that does not become a space.
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Form data encoding: letters, digits and "*-._" stay, a space is '+',
// every other byte "%XX". Invalid UTF-8 was already replaced by the parser.
void FormEncode(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // c is unsigned so that bytes from 0x80 up shift to an index of 0 to 15 in kHex: 0xE9 gives
  // "%E9".
  for (unsigned char c : s) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '*' || c == '-' || c == '.' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

std::string WithPrefix(char prefix, bool present, std::string_view text) {
  if (!present || text.empty()) return std::string();
  return std::string(1, prefix) + std::string(text);
}

}  // namespace

std::string Origin(const nsURLRecord& url) {
  std::string_view scheme = url.Scheme();
  if (scheme == "blob") {
    nsURLRecord inner;
    if (NS_ParseURLRecord(url.Path(), nullptr, &inner) != nsURLParseError::kOk) return "null";
    // Past this test the inner scheme is http or https, so the call below cannot come back to the
    // blob branch.
    if (inner.Scheme() != "http" && inner.Scheme() != "https") return "null";
    return Origin(inner);
  }
  if (scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss" &&
      scheme != "ftp") {
    return "null";
  }
  std::string out = std::string(scheme) + "://" + std::string(url.Host());
  if (url.Port() >= 0) out += ":" + std::to_string(url.Port());
  return out;
}

std::string SearchParams(const nsURLRecord& url) {
  std::string out;
  if (!url.HasQuery()) return out;
  const std::string query(url.Query());
  size_t start = 0;
  // With no further '&', amp is the query's size and start becomes size + 1, which ends the loop.
  // Empty pairs are skipped, so "a&&b" gives "a=&b=".
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view pair = std::string_view(query).substr(start, amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string_view name = pair.substr(0, eq);
      std::string_view value =
          eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      if (!out.empty()) out += '&';
      FormEncode(FormDecode(name), out);
      out += '=';
      FormEncode(FormDecode(value), out);
    }
    start = amp + 1;
  }
  return out;
}

bool FieldOf(const nsURLRecord& url, const std::string& name, std::string* value) {
  std::string port = url.Port() >= 0 ? std::to_string(url.Port()) : std::string();
  if (name == "href") {
    *value = url.Href();
  } else if (name == "origin") {
    *value = Origin(url);
  } else if (name == "protocol") {
    *value = std::string(url.Scheme()) + ":";
  } else if (name == "username") {
    *value = url.Username();
  } else if (name == "password") {
    *value = url.Password();
  } else if (name == "host") {
    *value = std::string(url.Host()) + (port.empty() ? "" : ":" + port);
  } else if (name == "hostname") {
    *value = url.Host();
  } else if (name == "port") {
    *value = port;
  } else if (name == "pathname") {
    *value = url.Path();
  } else if (name == "search") {
    *value = WithPrefix('?', url.HasQuery(), url.Query());
  } else if (name == "hash") {
    *value = WithPrefix('#', url.HasFragment(), url.Fragment());
  } else if (name == "searchParams") {
    *value = SearchParams(url);
  } else {
    // An unknown name leaves *value alone; RunParseVector then skips that member.
    return false;
  }
  return true;
}

}  // namespace urlconformance
