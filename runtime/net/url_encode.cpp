#include "url_encode.h"

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace net {
namespace {

constexpr EncodeSetTable MakeSetTable() {
  EncodeSetTable table{};
  uint8_t* t = table.bits;
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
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
    if (c == '/' || c == '?' || c == '#') bits |= kPathSegmentEnd | kSpecialPathSegmentEnd;
    if (c == '\\') bits |= kSpecialPathSegmentEnd;
    t[c] = bits;
  }
  return table;
}

constexpr EncodeSetTable kSets = MakeSetTable();

// For each combination of sets: the printable bytes (0x21-0x7E) in any of
// them. With every byte outside that range they are the bytes that a run
// of plain text cannot hold.
struct PrintableMembers {
  int count = 0;  // kTooMany: the fast scan is not used
  char bytes[24] = {};
};
constexpr int kTooMany = -1;

struct PrintableMembersTable {
  PrintableMembers of[256];
};

constexpr PrintableMembersTable MakePrintableMembers() {
  PrintableMembersTable t{};
  for (int sets = 0; sets < 256; ++sets) {
    PrintableMembers& m = t.of[sets];
    for (int c = 0x21; c < 0x7F && m.count != kTooMany; ++c) {
      if ((kSets.bits[c] & sets) == 0) continue;
      if (m.count == 24) {
        m.count = kTooMany;
      } else {
        m.bytes[m.count++] = static_cast<char>(c);
      }
    }
  }
  return t;
}

constexpr PrintableMembersTable kPrintableMembers = MakePrintableMembers();

// Finds the next byte that may be in a combination of sets, sixteen bytes
// a step: every byte outside 0x21-0x7E and the printable members are
// candidates, which the caller then checks in the table.
class PlainScanner {
 public:
  // Worth it for long runs only: setting up costs about one short run.
  static bool Worthwhile(size_t length, uint8_t sets) {
#if defined(__SSE2__)
    return length >= 48 && kPrintableMembers.of[sets].count != kTooMany;
#else
    (void)length;
    (void)sets;
    return false;
#endif
  }

  explicit PlainScanner(uint8_t sets) {
#if defined(__SSE2__)
    const PrintableMembers& members = kPrintableMembers.of[sets];
    mCount = members.count;
    for (int k = 0; k < mCount; ++k) mNeedles[k] = _mm_set1_epi8(members.bytes[k]);
#else
    (void)sets;
#endif
  }

  // The first candidate at or after i; i itself when fewer than sixteen
  // bytes are left.
  size_t Skip(std::string_view text, size_t i) const {
#if defined(__SSE2__)
    const __m128i firstPrintable = _mm_set1_epi8(0x21);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= text.size(); i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      // Signed compare: bytes from 0x80 up count as negative, so below 0x21.
      __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, firstPrintable), _mm_cmpeq_epi8(v, del));
      for (int k = 0; k < mCount; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, mNeedles[k]));
      int mask = _mm_movemask_epi8(hit);
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#else
    (void)text;
#endif
    return i;
  }

 private:
#if defined(__SSE2__)
  __m128i mNeedles[24];
  int mCount = 0;
#endif
};

// Appends text[from, i) to out, encoding each byte of encodeSet, up to the
// first byte of end; returns where it stopped.
template <bool kWide>
size_t AppendEncodedRunWith(std::string_view text, size_t from, uint8_t encodeSet, uint8_t end,
                            std::string& out) {
  // Runs of bytes that stay as they are go in with one append each.
  const uint8_t either = static_cast<uint8_t>(encodeSet | end);
  std::optional<PlainScanner> scanner;
  if constexpr (kWide) scanner.emplace(either);
  size_t run = from, i = from;
  for (; i < text.size(); ++i) {
    if constexpr (kWide) {
      i = scanner->Skip(text, i);
      if (i >= text.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint8_t bits = kSets.bits[c];
    if ((bits & either) == 0) continue;
    if (bits & end) break;
    out.append(text.data() + run, i - run);
    char triple[3] = {'%', orvex::HexDigitUpper(c >> 4), orvex::HexDigitUpper(c)};
    out.append(triple, 3);
    run = i + 1;
  }
  out.append(text.data() + run, i - run);
  return i;
}

}  // namespace

constinit const EncodeSetTable kEncodeSets = kSets;

void AppendEncoded(unsigned char c, EncodeSet set, std::string& out) {
  if (InEncodeSet(c, set)) {
    out += '%';
    out += orvex::HexDigitUpper(c >> 4);
    out += orvex::HexDigitUpper(c);
  } else {
    out += static_cast<char>(c);
  }
}

size_t AppendEncodedRun(std::string_view text, size_t from, EncodeSet encodeSet, EncodeSet end,
                        std::string& out) {
  if (PlainScanner::Worthwhile(text.size() - from, static_cast<uint8_t>(encodeSet | end))) {
    return AppendEncodedRunWith<true>(text, from, encodeSet, end, out);
  }
  return AppendEncodedRunWith<false>(text, from, encodeSet, end, out);
}

void AppendEncoded(std::string_view text, EncodeSet set, std::string& out) {
  AppendEncodedRun(text, 0, set, static_cast<EncodeSet>(0), out);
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
