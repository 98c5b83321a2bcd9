// Host parsing of the URL parser: IPv6 in brackets, opaque hosts of
// non-special schemes, and domains (percent-decoded, IDNA to ASCII through
// libidn2, forbidden code points rejected, IPv4 number forms recognized).
#include <idn2.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "nsURLRecord.h"
#include "url_encode.h"

namespace net {
namespace {

constexpr bool IsForbiddenHostByte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/':
    case ':': case '<': case '>': case '?': case '@': case '[': case '\\':
    case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool IsForbiddenDomainByte(unsigned char c) {
  return IsForbiddenHostByte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv4 ----------------------------------------------------------------

// Values above this are all "too big" alike; saturating keeps wide numbers
// from overflowing while still failing them.
constexpr uint64_t kIPv4Saturated = uint64_t{1} << 33;

// Parses one dotted part: decimal, "0x" hexadecimal or "0" octal.
std::optional<uint64_t> ParseIPv4Number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char ch : part) {
    int d = HexValue(static_cast<unsigned char>(ch));
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * radix + d;
    if (value > kIPv4Saturated) value = kIPv4Saturated;
  }
  return value;
}

std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool EndsInANumber(std::string_view domain) {
  // Only the last label matters; a trailing dot is ignored once.
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool allDigits = true;
  for (char ch : last) allDigits = allDigits && IsASCIIDigit(static_cast<unsigned char>(ch));
  if (allDigits) return true;
  return ParseIPv4Number(last).has_value();
}

bool ParseIPv4(std::string_view domain, std::string* out) {
  std::vector<std::string_view> parts = SplitDots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return false;
  std::array<uint64_t, 4> numbers{};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::optional<uint64_t> n = ParseIPv4Number(parts[i]);
    if (!n) return false;
    numbers[i] = *n;
  }
  size_t count = parts.size();
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return false;
  }
  uint64_t limit = uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return false;
  uint64_t address = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  out->clear();
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) *out += '.';
    *out += std::to_string((address >> shift) & 0xFF);
  }
  return true;
}

// ---- IPv6 ----------------------------------------------------------------

bool ParseIPv6(std::string_view in, std::array<uint16_t, 8>* address) {
  address->fill(0);
  size_t pieceIndex = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    ++pieceIndex;
    compress = pieceIndex;
  }
  while (at(p) != -1) {
    if (pieceIndex == 8) return false;
    if (at(p) == ':') {
      if (compress) return false;
      ++p;
      ++pieceIndex;
      compress = pieceIndex;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && at(p) != -1 && IsASCIIHexDigit(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + HexValue(static_cast<unsigned char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return false;
      p -= length;
      if (pieceIndex > 6) return false;
      int numbersSeen = 0;
      while (at(p) != -1) {
        int piece = -1;
        if (numbersSeen > 0) {
          if (at(p) == '.' && numbersSeen < 4) {
            ++p;
          } else {
            return false;
          }
        }
        if (at(p) == -1 || !IsASCIIDigit(static_cast<unsigned char>(at(p)))) return false;
        while (at(p) != -1 && IsASCIIDigit(static_cast<unsigned char>(at(p)))) {
          int number = at(p) - '0';
          if (piece == -1) {
            piece = number;
          } else if (piece == 0) {
            return false;
          } else {
            piece = piece * 10 + number;
          }
          if (piece > 255) return false;
          ++p;
        }
        (*address)[pieceIndex] = static_cast<uint16_t>((*address)[pieceIndex] * 0x100 + piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
      }
      if (numbersSeen != 4) return false;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    (*address)[pieceIndex] = static_cast<uint16_t>(value);
    ++pieceIndex;
  }
  if (compress) {
    size_t swaps = pieceIndex - *compress;
    pieceIndex = 7;
    while (pieceIndex != 0 && swaps > 0) {
      std::swap((*address)[pieceIndex], (*address)[*compress + swaps - 1]);
      --pieceIndex;
      --swaps;
    }
  } else if (pieceIndex != 8) {
    return false;
  }
  return true;
}

std::string SerializeIPv6(const std::array<uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > bestLen) {
      bestLen = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (a[i] >> shift) & 0xF;
      if (d || started || shift == 0) {
        out += orvex::HexDigitLower(static_cast<unsigned>(d));
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- domains -------------------------------------------------------------

bool StartsWithACELabel(std::string_view domain) {
  for (std::string_view label : SplitDots(domain)) {
    if (label.size() >= 4 && ASCIILower(label[0]) == 'x' && ASCIILower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-')
      return true;
  }
  return false;
}

// One label through libidn2 (UTS #46 mapping, non-transitional).
bool LabelToASCII(const std::string& label, std::string* out) {
  // libidn2 reads NUL-terminated text; a NUL is forbidden in hosts anyway.
  if (label.find('\0') != std::string::npos) return false;
  char* result = nullptr;
  int rc = idn2_to_ascii_8z(label.c_str(), &result, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK || !result) {
    idn2_free(result);
    return false;
  }
  *out = result;
  idn2_free(result);
  return true;
}

// Length of the label separator at s[i]: '.' or one of the full stops that
// UTS #46 maps to it (U+3002, U+FF0E, U+FF61); 0 when there is none.
size_t SeparatorLength(const std::string& s, size_t i) {
  if (s[i] == '.') return 1;
  if (i + 3 > s.size()) return 0;
  std::string_view three(s.data() + i, 3);
  if (three == "\xE3\x80\x82" || three == "\xEF\xBC\x8E" || three == "\xEF\xBD\xA1") return 3;
  return 0;
}

bool DomainToASCII(const std::string& domain, std::string* out) {
  bool ascii = true;
  for (char ch : domain) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  // Plain ASCII names need only lower-casing; libidn2 would also enforce
  // DNS length and hyphen rules, which browsers do not apply.
  if (ascii && !StartsWithACELabel(domain)) {
    out->resize(domain.size());
    for (size_t i = 0; i < domain.size(); ++i) (*out)[i] = ASCIILower(domain[i]);
    return !out->empty();
  }
  // Label by label, so that the plain ASCII labels of a name keep the
  // browsers' lenient rules and only the others go through libidn2.
  out->clear();
  std::string label;
  auto flush = [&]() {
    bool plain = true;
    for (char ch : label) plain = plain && static_cast<unsigned char>(ch) < 0x80;
    if (plain && !StartsWithACELabel(label)) {
      for (char ch : label) *out += ASCIILower(ch);
      return true;
    }
    std::string converted;
    if (!LabelToASCII(label, &converted)) return false;
    for (char ch : converted) *out += ASCIILower(ch);
    return true;
  };
  for (size_t i = 0; i < domain.size();) {
    size_t sep = SeparatorLength(domain, i);
    if (sep == 0) {
      label += domain[i++];
      continue;
    }
    if (!flush()) return false;
    *out += '.';
    label.clear();
    i += sep;
  }
  if (!flush()) return false;
  return !out->empty();
}

}  // namespace
}  // namespace net

nsURLParseError NS_ParseURLHost(std::string_view input, bool isOpaque, std::string* out) {
  using namespace net;
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return nsURLParseError::kInvalidHost;
    std::array<uint16_t, 8> address;
    if (!ParseIPv6(input.substr(1, input.size() - 2), &address)) {
      return nsURLParseError::kInvalidHost;
    }
    *out = SerializeIPv6(address);
    return nsURLParseError::kOk;
  }
  if (isOpaque) {
    for (char ch : input) {
      if (IsForbiddenHostByte(static_cast<unsigned char>(ch))) return nsURLParseError::kInvalidHost;
    }
    out->clear();
    AppendEncoded(input, kC0ControlSet, *out);
    return nsURLParseError::kOk;
  }
  std::string domain = SanitizeUTF8(PercentDecode(input));
  std::string ascii;
  if (!DomainToASCII(domain, &ascii)) return nsURLParseError::kInvalidHost;
  for (char ch : ascii) {
    if (IsForbiddenDomainByte(static_cast<unsigned char>(ch))) return nsURLParseError::kInvalidHost;
  }
  if (EndsInANumber(ascii)) {
    if (!ParseIPv4(ascii, out)) return nsURLParseError::kInvalidHost;
    return nsURLParseError::kOk;
  }
  *out = std::move(ascii);
  return nsURLParseError::kOk;
}
