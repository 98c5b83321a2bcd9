// Host parsing of the URL parser: IPv6 in brackets, opaque hosts of
// non-special schemes, and domains (percent-decoded, UTS #46 to ASCII
// through ICU unless plain ASCII, forbidden code points rejected, IPv4
// number forms recognized).
#include <unicode/uidna.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "nsURLRecord.h"
#include "url_encode.h"
#include "url_host.h"
#include "url_idna_tables.h"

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

bool EndsInANumber(std::string_view domain) {
  // Only the last label matters; a trailing dot is ignored once.
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // Every number form starts with a digit.
  if (last.empty() || !IsASCIIDigit(static_cast<unsigned char>(last[0]))) return false;
  bool allDigits = true;
  for (char ch : last) allDigits = allDigits && IsASCIIDigit(static_cast<unsigned char>(ch));
  if (allDigits) return true;
  return ParseIPv4Number(last).has_value();
}

void AppendDecimal(unsigned value, std::string& out) {
  char digits[3];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

bool AppendIPv4(std::string_view domain, std::string& out) {
  if (domain.size() > 1 && domain.back() == '.') domain.remove_suffix(1);
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  for (size_t start = 0;;) {
    size_t dot = domain.find('.', start);
    std::string_view part = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (count == 4) return false;
    std::optional<uint64_t> n = ParseIPv4Number(part);
    if (!n) return false;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return false;
  }
  uint64_t limit = uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return false;
  uint64_t address = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) out += '.';
    AppendDecimal(static_cast<unsigned>((address >> shift) & 0xFF), out);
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

void AppendIPv6(const std::array<uint16_t, 8>& a, std::string& out) {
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
  out += '[';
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
}

// ---- domains -------------------------------------------------------------

// The UTS #46 processor with the URL standard's options: non-transitional,
// CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off. ICU has no switch
// for CheckHyphens and VerifyDnsLength; their errors are ignored instead.
// Its mapping is the parser's own (url_idna_tables.h), not the older one
// of the system's ICU.
const UIDNA* UTS46() {
  static const UIDNA* const processor = [] {
    UseOwnIDNATables();
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                      UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return processor;
}

constexpr uint32_t kIgnoredIDNAErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using IDNAConvert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                                UErrorCode*);

// Runs one of ICU's UTF-8 conversions into *out; false on an error that
// the URL standard's options do not ignore.
bool RunIDNA(IDNAConvert convert, std::string_view name, std::string* out) {
  const UIDNA* idna = UTS46();
  if (!idna || name.size() > static_cast<size_t>(INT32_MAX / 4)) return false;
  out->resize(name.size() * 2 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = convert(idna, name.data(), static_cast<int32_t>(name.size()), out->data(),
                             static_cast<int32_t>(out->size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out->resize(static_cast<size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIDNAErrors) != 0) return false;
    out->resize(static_cast<size_t>(length));
    return true;
  }
  return false;
}

// Appends the ASCII form of a domain that is not plain ASCII.
bool AppendUnicodeDomainAsASCII(std::string_view domain, std::string& out) {
  std::string ascii;
  if (!RunIDNA(&uidna_nameToASCII_UTF8, domain, &ascii) || ascii.empty()) return false;
  out += ascii;
  return true;
}

// What the fast path of a domain finds in a byte, and the byte lower-cased.
enum DomainByte : uint8_t {
  kPlain = 0,
  kForbidden = 1,  // a forbidden domain code point
  kSlow = 2,       // '%' or a byte of a UTF-8 sequence: decode or map first
};

struct DomainByteTable {
  uint8_t kind[256];
  char lower[256];
};

constexpr DomainByteTable MakeDomainByteTable() {
  DomainByteTable t{};
  for (int c = 0; c < 256; ++c) {
    t.lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    if (c == '%' || c >= 0x80) {
      t.kind[c] = kSlow;
    } else if (IsForbiddenDomainByte(static_cast<unsigned char>(c))) {
      t.kind[c] = kForbidden;
    }
  }
  return t;
}
constexpr DomainByteTable kDomainBytes = MakeDomainByteTable();

// Appends an ASCII domain lower-cased, in one branch-free pass that also
// notes forbidden code points. kSlow when a byte needs decoding or UTS #46
// first (mapping may still remove a forbidden byte: "<" before U+0338 is
// one code point); out is then as it was, as after kForbidden.
DomainByte AppendPlainDomain(std::string_view domain, std::string& out) {
  const size_t start = out.size();
  out.resize(start + domain.size());
  char* dest = out.data() + start;
  uint8_t seen = 0;
  for (size_t i = 0; i < domain.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(domain[i]);
    seen |= kDomainBytes.kind[ch];
    dest[i] = kDomainBytes.lower[ch];
  }
  if (seen == kPlain) return kPlain;
  out.resize(start);
  return (seen & kSlow) ? kSlow : kForbidden;
}

// The domain after percent-decoding: lower-cased when it is ASCII (plain
// ASCII names skip IDNA, as browsers do), else through UTS #46. Then the
// forbidden code points and the IPv4 forms.
nsURLParseError AppendDomain(std::string_view domain, std::string& out) {
  const size_t start = out.size();
  if (domain.empty()) return nsURLParseError::kInvalidHost;
  DomainByte plain = AppendPlainDomain(domain, out);
  if (plain == kForbidden) return nsURLParseError::kInvalidHost;
  if (plain == kSlow) {
    // Not plain ASCII: invalid UTF-8 reads as U+FFFD, which UTS #46 refuses.
    if (!IsValidUTF8(domain)) return nsURLParseError::kInvalidHost;
    if (!AppendUnicodeDomainAsASCII(domain, out)) return nsURLParseError::kInvalidHost;
    for (size_t i = start; i < out.size(); ++i) {
      if (IsForbiddenDomainByte(static_cast<unsigned char>(out[i]))) {
        return nsURLParseError::kInvalidHost;
      }
    }
  }
  std::string_view written = std::string_view(out).substr(start);
  if (EndsInANumber(written)) {
    std::string name(written);
    out.resize(start);
    if (!AppendIPv4(name, out)) return nsURLParseError::kInvalidHost;
  }
  return nsURLParseError::kOk;
}

}  // namespace

nsURLParseError AppendURLHost(std::string_view input, bool isOpaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return nsURLParseError::kInvalidHost;
    std::array<uint16_t, 8> address;
    if (!ParseIPv6(input.substr(1, input.size() - 2), &address)) {
      return nsURLParseError::kInvalidHost;
    }
    AppendIPv6(address, out);
    return nsURLParseError::kOk;
  }
  if (isOpaque) {
    for (char ch : input) {
      if (IsForbiddenHostByte(static_cast<unsigned char>(ch))) return nsURLParseError::kInvalidHost;
    }
    AppendEncoded(input, kC0ControlSet, out);
    return nsURLParseError::kOk;
  }
  // Percent-decoding and U+FFFD replacement only when there is something
  // to decode or check.
  if (input.find('%') == std::string_view::npos) return AppendDomain(input, out);
  return AppendDomain(PercentDecode(input), out);
}

}  // namespace net

nsURLParseError NS_ParseURLHost(std::string_view input, bool isOpaque, std::string* out) {
  out->clear();
  return net::AppendURLHost(input, isOpaque, *out);
}

std::string NS_URLHostForDisplay(std::string_view asciiHost) {
  if (asciiHost.find("xn--") == std::string_view::npos) return std::string(asciiHost);
  std::string unicode;
  if (!net::RunIDNA(&uidna_nameToUnicodeUTF8, asciiHost, &unicode)) return std::string(asciiHost);
  return unicode;
}
