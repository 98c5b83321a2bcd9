#include "url_encode.h"

#include <array>

namespace net {
namespace {

constexpr std::array<uint8_t, 256> MakeSetTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    bool c0 = c < 0x20 || c > 0x7E;
    if (c0) bits |= kC0ControlSet;
    bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    if (fragment) bits |= kFragmentSet;
    bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    if (query) bits |= kQuerySet;
    if (query || c == '\'') bits |= kSpecialQuerySet;
    bool path = query || c == '?' || c == '`' || c == '{' || c == '}';
    if (path) bits |= kPathSet;
    bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                    (c >= '[' && c <= '^') || c == '|';
    if (userinfo) bits |= kUserinfoSet;
    t[c] = bits;
  }
  return t;
}

constexpr std::array<uint8_t, 256> kSetTable = MakeSetTable();

}  // namespace

bool InEncodeSet(unsigned char c, EncodeSet set) { return (kSetTable[c] & set) != 0; }

void AppendEncoded(unsigned char c, EncodeSet set, std::string& out) {
  if (InEncodeSet(c, set)) {
    out += '%';
    out += orvex::HexDigitUpper(c >> 4);
    out += orvex::HexDigitUpper(c);
  } else {
    out += static_cast<char>(c);
  }
}

void AppendEncoded(std::string_view text, EncodeSet set, std::string& out) {
  for (char c : text) AppendEncoded(static_cast<unsigned char>(c), set, out);
}

bool EqualsASCIIIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ASCIILower(a[i]) != ASCIILower(b[i])) return false;
  }
  return true;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(static_cast<unsigned char>(text[i + 1]));
      int lo = HexValue(static_cast<unsigned char>(text[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string SanitizeUTF8(std::string_view text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
    size_t n = 1;
    while (n < len && i + n < text.size()) {
      unsigned char b = static_cast<unsigned char>(text[i + n]);
      unsigned char bl = (n == 1) ? lo : 0x80, bh = (n == 1) ? hi : 0xBF;
      if (b < bl || b > bh) break;
      ++n;
    }
    if (n == len) {
      out.append(text.substr(i, len));
    } else {
      out += kReplacement;
    }
    i += n;
  }
  return out;
}

}  // namespace net
