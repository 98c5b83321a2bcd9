/*
 * Percent-encodes and decodes URL text and checks or repairs UTF-8, one byte or sequence at a
 * time. A 256-entry table built at compile time holds one bit per encode set, and both encoders
 * consult it through the same test. Validation and repair share one scanner that tells how far to
 * advance. The character helpers know ASCII only and ignore the locale, and no state is kept
 * between calls.
 */
#include "url_encode.h"

#include <array>

namespace net {
namespace {

// Larger sets build on smaller ones: path contains query, and userinfo contains path. The fragment
// set stands apart, with the backtick but not '#'. So '?' gets the path and userinfo bits but no
// query bit. '%' is in no set, so existing escapes such as "%20" pass through unchanged.
constexpr std::array<uint8_t, 256> MakeSetTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    // Bytes above 0x7E count as controls, so DEL and every byte of a non-ASCII UTF-8 character are
    // encoded in all sets.
    bool c0 = c < 0x20 || c > 0x7E;
    if (c0) bits |= kC0ControlSet;
    bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    if (fragment) bits |= kFragmentSet;
    bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    if (query) bits |= kQuerySet;
    if (query || c == '\'') bits |= kSpecialQuerySet;
    bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    if (path) bits |= kPathSet;
    bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                    (c >= '[' && c <= '^') || c == '|';
    if (userinfo) bits |= kUserinfoSet;
    t[c] = bits;
  }
  return t;
}

constexpr std::array<uint8_t, 256> kSetTable = MakeSetTable();
constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

bool InEncodeSet(unsigned char c, EncodeSet set) { return (kSetTable[c] & set) != 0; }

void AppendEncoded(unsigned char c, EncodeSet set, std::string& out) {
  if (InEncodeSet(c, set)) {
    out += '%';
    out += kHexUpper[c >> 4];
    out += kHexUpper[c & 0x0F];
  } else {
    out += static_cast<char>(c);
  }
}

// For "a b" with a set that holds the space, the loop appends "a" and "%20" and moves run to 2;
// the append after the loop adds "b".
void AppendEncoded(std::string_view text, EncodeSet set, std::string& out) {
  // Runs of bytes that stay as they are go in with one append each.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!InEncodeSet(c, set)) continue;
    out.append(text.data() + run, i - run);
    char triple[3] = {'%', kHexUpper[c >> 4], kHexUpper[c & 0x0F]};
    out.append(triple, 3);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

// Setting bit 0x20 folds upper case onto lower. The neighbours stay outside: '@' becomes 0x60,
// just below 'a', and '[' becomes 0x7B, just above 'z'.
bool IsASCIIAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsASCIIDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsASCIIHexDigit(unsigned char c) { return HexValue(c) >= 0; }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char ASCIILower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsASCIIIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ASCIILower(a[i]) != ASCIILower(b[i])) return false;
  }
  return true;
}

// Decodes once and leaves malformed escapes as they are: "%zz" stays, and "%2541" gives "%41", not
// "A". The result can hold any byte, NUL included, and need not be valid UTF-8.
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

namespace {

// The UTF-8 sequence at text[i]: its length and whether it is valid. An
// invalid sequence's length is that of its longest valid start (at least
// one byte), which reads as one U+FFFD.
struct Sequence {
  size_t length;
  bool valid;
};

Sequence ScanSequence(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {1, true};
  // Length of the sequence and the allowed range of its second byte.
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. The narrowed
  // second-byte ranges exclude further overlong forms after 0xE0 and 0xF0, surrogates after 0xED,
  // and values above U+10FFFF after 0xF4.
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
  } else {
    return {1, false};
  }
  size_t n = 1;
  while (n < len && i + n < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i + n]);
    if (b < (n == 1 ? lo : 0x80) || b > (n == 1 ? hi : 0xBF)) break;
    ++n;
  }
  // Text that ends early is invalid with the length seen so far: E2 82 at the end gives length 2.
  return {n, n == len};
}

}  // namespace

bool IsValidUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Sequence seq = ScanSequence(text, i);
    if (!seq.valid) return false;
    i += seq.length;
  }
  return true;
}

// E2 82 followed by "A" becomes one U+FFFD and then "A". The output can outgrow the reserved size,
// since one bad byte turns into three.
std::string SanitizeUTF8(std::string_view text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    Sequence seq = ScanSequence(text, i);
    if (seq.valid) {
      out.append(text.substr(i, seq.length));
    } else {
      out += kReplacement;
    }
    i += seq.length;
  }
  return out;
}

}  // namespace net
