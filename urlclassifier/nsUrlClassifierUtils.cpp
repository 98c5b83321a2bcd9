#include "urlclassifier/nsUrlClassifierUtils.h"

#include <prprf.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "nsCOMPtr.h"
#include "nsEscape.h"
#include "nsINestedURI.h"
#include "nsIURI.h"
#include "nsReadableUtils.h"
#include "nsString.h"
#include "nsUrlClassifierByteTables.h"
#include "nsUrlClassifierPathScan.h"
#include "nsVoidArray.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bytes that AppendEscaped copies as they are, for each way of calling
// it: [lower-case letters? + 2 * fold slashes?].
struct PlainByteTables {
  bool plain[4][256];
  constexpr PlainByteTables() : plain() {
    for (int mode = 0; mode < 4; ++mode) {
      for (int c = 0; c < 256; ++c) {
        bool upper = c >= 'A' && c <= 'Z';
        plain[mode][c] = !kEscapeTable.escape[c] && !((mode & 1) && upper) && !((mode & 2) && c == '/');
      }
    }
  }
};
constexpr PlainByteTables kPlainBytes;

// Upper-case hex digit of 0 <= v <= 15.
char int_to_hex_digit(PRInt32 v) { return "0123456789ABCDEF"[v & 0x0F]; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

inline bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// Room for the usual host or path on the stack; longer text gets a heap
// buffer. Empty (data() null) when that cannot be had.
class ScratchBuffer {
 public:
  explicit ScratchBuffer(size_t size)
      : mHeap(size > sizeof(mStack) ? new (std::nothrow) char[size] : nullptr),
        mData(size > sizeof(mStack) ? mHeap.get() : mStack) {}
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  char* data() const { return mData; }

 private:
  char mStack[1024];
  std::unique_ptr<char[]> mHeap;
  char* mData;
};

std::string_view View(const nsACString_internal& aText) {
  return std::string_view(aText.BeginReading(), aText.Length());
}

// Whether a "%XX" triple starts at aText[i].
inline bool TripleAt(std::string_view aText, size_t i) {
  return aText[i] == '%' && aText.size() - i > 2 && IsHexDigit(aText[i + 1]) &&
         IsHexDigit(aText[i + 2]);
}

// Copies aText to aOut with every "%XX" triple decoded once (decoded bytes
// are not read again); returns the length written.
size_t DecodeTriplesOnce(std::string_view aText, char* aOut) {
  size_t n = 0;
  for (size_t i = 0; i < aText.size();) {
    size_t percent = aText.find('%', i);
    size_t run = (percent == std::string_view::npos ? aText.size() : percent) - i;
    memcpy(aOut + n, aText.data() + i, run);
    n += run;
    i += run;
    if (i == aText.size()) break;
    if (TripleAt(aText, i)) {
      aOut[n++] = static_cast<char>(HexValue(aText[i + 1]) * 16 + HexValue(aText[i + 2]));
      i += 3;
    } else {
      aOut[n++] = aText[i++];
    }
  }
  return n;
}

// Decodes every "%XX" triple of aText into aOut (room for aText.size()
// bytes), again and again until none is left, in one pass: a decoded byte
// is pushed onto the output, and whenever the output ends in a triple it is
// decoded at once. Triples never overlap, so the order of decoding does not
// change the result, which is what repeated whole-text passes give, without
// their quadratic cost on input such as "%252525...". Runs without '%' that
// cannot complete a triple are copied whole. Returns the decoded length.
size_t DecodeRepeatedly(std::string_view aText, char* aOut) {
  const char* in = aText.data();
  const size_t length = aText.size();
  size_t n = 0;
  for (size_t i = 0; i < length;) {
    bool pending = (n >= 1 && aOut[n - 1] == '%') || (n >= 2 && aOut[n - 2] == '%');
    if (!pending && in[i] != '%') {
#if defined(__SSE2__)
      // Sixteen bytes a step up to the next '%'. The output never runs
      // ahead of the input, so each store has room.
      const __m128i percent = _mm_set1_epi8('%');
      bool found = false;
      while (i + 16 <= length) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + n), v);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, percent)));
        unsigned step = mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16;
        i += step;
        n += step;
        if (mask) {
          found = true;
          break;
        }
      }
      if (found) continue;
#endif
      while (i < length && in[i] != '%') aOut[n++] = in[i++];
      continue;
    }
    if (!pending && length - i > 2) {
      // A triple in the input with nothing pending before it: decoded at
      // once; a '%' it gives is pending for the next bytes.
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        aOut[n++] = static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    aOut[n++] = in[i++];
    while (n >= 3 && aOut[n - 3] == '%') {
      int hi = HexValue(aOut[n - 2]), lo = HexValue(aOut[n - 1]);
      if (hi < 0 || lo < 0) break;
      aOut[n - 3] = static_cast<char>(hi * 16 + lo);
      n -= 2;
    }
  }
  return n;
}

// Bytes after the text of a scratch copy that sixteen-byte loads may read
// (set to NUL by the one who made the copy).
constexpr size_t kScratchSlack = 16;

#if defined(__SSE2__)
// The bits of the bytes of a scratch copy's sixteen at aText[k] that
// belong to the text of aLength bytes.
inline uint32_t TextBits(size_t aLength, size_t k) {
  return aLength - k >= 16 ? 0xFFFFu : (1u << (aLength - k)) - 1;
}

inline __m128i Load16(const char* aFrom) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(aFrom));
}
#endif

// Whether the text has a dot to drop: leading, trailing, or right after a
// dot or a NUL byte. Most hosts have none.
bool HasStrayDots(const char* aText, size_t aLength) {
  bool stray = aLength > 0 && (aText[0] == '.' || aText[aLength - 1] == '.');
  for (size_t i = 1; i < aLength && !stray; ++i) {
    stray = aText[i] == '.' && (aText[i - 1] == '.' || aText[i - 1] == '\0');
  }
  return stray;
}

// HasStrayDots of a scratch copy (kScratchSlack readable bytes after it),
// sixteen bytes a step, so that the bytes of a host decide no branch.
bool HasStrayDotsInScratch(const char* aText, size_t aLength) {
#if defined(__SSE2__)
  const __m128i dot = _mm_set1_epi8('.'), nul = _mm_setzero_si128();
  uint32_t dotOrNulBefore = 1;  // a leading dot counts as one after a NUL
  uint32_t stray = 0;
  for (size_t k = 0; k < aLength; k += 16) {
    __m128i v = Load16(aText + k);
    __m128i dots = _mm_cmpeq_epi8(v, dot);
    uint32_t d = static_cast<uint32_t>(_mm_movemask_epi8(dots)) & TextBits(aLength, k);
    uint32_t ends = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(dots, _mm_cmpeq_epi8(v, nul))));
    stray |= d & ((ends << 1) | dotOrNulBefore);
    dotOrNulBefore = (ends >> 15) & 1;
  }
  return stray != 0 || (aLength > 0 && aText[aLength - 1] == '.');
#else
  return HasStrayDots(aText, aLength);
#endif
}

// Drops leading, trailing and repeated dots in place; a dot right after a
// NUL byte counts as leading, as the text is read as C text would be.
size_t DropStrayDots(char* aText, size_t aLength) {
  size_t n = 0;
  char prev = '\0';
  for (size_t i = 0; i < aLength; ++i) {
    char c = aText[i];
    if (!(c == '.' && (prev == '\0' || prev == '.'))) aText[n++] = c;
    prev = c;
  }
  while (n > 0 && aText[n - 1] == '.') --n;
  return n;
}

size_t RemoveStrayDots(char* aText, size_t aLength) {
  return HasStrayDots(aText, aLength) ? DropStrayDots(aText, aLength) : aLength;
}

// Whether WriteIPAddress may find a number in the host, from a scratch
// copy (kScratchSlack readable bytes after it): false when a byte other
// than a hex digit, 'x', 'X' or '.' comes before the first space of a
// short host or anywhere in a long one, as it does for most names.
bool MayBeNumericInScratch(const char* aText, size_t aLength) {
#if defined(__SSE2__)
  // Digits and dots are 0x2E-0x39, the rest by their case-folded form.
  const __m128i beforeDot = _mm_set1_epi8('.' - 1), afterNine = _mm_set1_epi8('9' + 1);
  const __m128i caseBit = _mm_set1_epi8(0x20), beforeA = _mm_set1_epi8('a' - 1);
  const __m128i afterF = _mm_set1_epi8('f' + 1), x = _mm_set1_epi8('x');
  const __m128i slash = _mm_set1_epi8('/'), space = _mm_set1_epi8(' ');
  uint32_t other = 0, counted = ~0u;
  for (size_t k = 0; k < aLength; k += 16) {
    __m128i v = Load16(aText + k);
    __m128i folded = _mm_or_si128(v, caseBit);
    __m128i digitOrDot = _mm_andnot_si128(
        _mm_cmpeq_epi8(v, slash), _mm_and_si128(_mm_cmpgt_epi8(v, beforeDot), _mm_cmplt_epi8(v, afterNine)));
    __m128i letter = _mm_or_si128(
        _mm_and_si128(_mm_cmpgt_epi8(folded, beforeA), _mm_cmplt_epi8(folded, afterF)),
        _mm_cmpeq_epi8(folded, x));
    uint32_t bits = TextBits(aLength, k);
    other |= ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(digitOrDot, letter))) & bits;
    if (aLength < 16) {
      // Those from the first space on do not count.
      uint32_t spaces = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space))) & bits;
      counted = spaces ? (spaces & (0u - spaces)) - 1 : ~0u;
    }
  }
  return (other & counted) == 0;
#else
  (void)aText, (void)aLength;
  return true;
#endif
}

// Appends the decimal form of aValue (0-255) to aOut.
size_t WriteByte(unsigned aValue, char* aOut) {
  size_t n = 0;
  if (aValue >= 100) aOut[n++] = static_cast<char>('0' + aValue / 100);
  if (aValue >= 10) aOut[n++] = static_cast<char>('0' + aValue / 10 % 10);
  aOut[n++] = static_cast<char>('0' + aValue % 10);
  return n;
}

// How CanonicalNum reads a number part: its radix, where its digits start,
// and whether it is a number at all (radix 0 when not).
struct NumberForm {
  unsigned radix;
  size_t digitsStart;
};

NumberForm FormOfNumber(std::string_view aNum, bool aOctalOk) {
  auto allOf = [&](size_t from, bool (*pred)(char)) {
    for (size_t i = from; i < aNum.size(); ++i) {
      if (!pred(aNum[i])) return false;
    }
    return true;
  };
  if (aNum.empty()) return {0, 0};
  if (aOctalOk && aNum.size() > 1 && aNum[0] == '0' && allOf(1, IsOctalDigit)) return {8, 1};
  if (allOf(0, IsDigit)) return {10, 0};
  if (aNum.size() > 2 && aNum[0] == '0' && (aNum[1] == 'x' || aNum[1] == 'X') &&
      allOf(2, IsHexDigit)) {
    return {16, 2};
  }
  return {0, 0};
}

// The value of a number part when it fits 32 bits (the scanner's own rule
// for wider numbers then never applies); false otherwise.
bool ShortNumberValue(std::string_view aNum, NumberForm aForm, PRUint32* aValue) {
  // Sixteen digits of any radix fit 64 bits.
  if (aNum.size() - aForm.digitsStart > 16) return false;
  uint64_t value = 0;
  for (size_t i = aForm.digitsStart; i < aNum.size(); ++i) {
    value = value * aForm.radix + static_cast<uint64_t>(HexValue(aNum[i]));
  }
  if (value > UINT32_MAX) return false;
  *aValue = static_cast<PRUint32>(value);
  return true;
}

// Four decimal numbers of 0-255 without leading zeros, joined by dots:
// what the numeric rules give back unchanged (no part reads as octal or
// hexadecimal, and each fits its byte).
bool IsCanonicalDottedQuad(std::string_view aHost) {
  if (aHost.size() < 7 || aHost.size() > 15) return false;
  int parts = 0;
  for (size_t i = 0; i <= aHost.size(); ++i) {
    size_t start = i;
    unsigned value = 0;
    while (i < aHost.size() && IsDigit(aHost[i])) value = value * 10 + (aHost[i++] - '0');
    size_t digits = i - start;
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && aHost[start] == '0')) {
      return false;
    }
    ++parts;
    if (i < aHost.size() && aHost[i] != '.') return false;
  }
  return parts == 4;
}

}  // namespace

// The dotted form of one part of a numeric host (CanonicalNum with at most
// four bytes) into aOut; its length, or 0 when the part is no number.
size_t nsUrlClassifierUtils::WriteNumberPart(std::string_view aNum, PRUint32 aBytes,
                                             bool aOctalOk, char* aOut) {
  NumberForm form = FormOfNumber(aNum, aOctalOk);
  if (form.radix == 0) return 0;
  PRUint32 value = 0;
  if (!ShortNumberValue(aNum, form, &value)) {
    // Long digit strings: the scanner of the general form decides.
    nsCAutoString canonical;
    CanonicalNum(nsDependentCSubstring(aNum.data(), static_cast<PRUint32>(aNum.size())), aBytes,
                 aOctalOk ? PR_TRUE : PR_FALSE, canonical);
    memcpy(aOut, canonical.BeginReading(), canonical.Length());
    return canonical.Length();
  }
  size_t n = 0;
  for (PRUint32 i = aBytes; i > 0; --i) {
    n += WriteByte((value >> (8 * (i - 1))) & 0xFF, aOut + n);
    if (i > 1) aOut[n++] = '.';
  }
  return n;
}

// ParseIPAddress into a buffer of at least 16 bytes; the length of the
// dotted quad, or 0 when host is no numeric address.
size_t nsUrlClassifierUtils::WriteIPAddress(std::string_view aHost, char* aOut) {
  if (IsCanonicalDottedQuad(aHost)) {
    // The form that every rule below leaves as it is.
    memcpy(aOut, aHost.data(), aHost.size());
    return aHost.size();
  }
  // Short hosts are read up to their first space only.
  if (aHost.size() < 16) aHost = aHost.substr(0, aHost.find(' '));
  for (char c : aHost) {
    if (!IsHexDigit(c) && c != 'x' && c != 'X' && c != '.') return 0;
  }
  // The parts are the runs between dots; empty runs do not count.
  std::string_view parts[4];
  size_t count = 0;
  for (size_t i = 0; i < aHost.size();) {
    if (aHost[i] == '.') {
      ++i;
      continue;
    }
    size_t dot = aHost.find('.', i);
    size_t end = dot == std::string_view::npos ? aHost.size() : dot;
    if (count == 4) return 0;
    parts[count++] = aHost.substr(i, end - i);
    i = end;
  }
  if (count == 0) return 0;

  // Octal reading is allowed unless a part that starts with '0' holds an
  // '8' or '9' before any lower-case 'x'.
  bool allowOctal = true;
  for (size_t i = 0; i < count && allowOctal; ++i) {
    std::string_view part = parts[i];
    if (part.size() <= 1 || part[0] != '0') continue;
    for (size_t j = 1; j < part.size(); ++j) {
      if (part[j] == 'x') break;
      if (part[j] == '8' || part[j] == '9') {
        allowOctal = false;
        break;
      }
    }
  }

  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    PRUint32 bytes = (i == count - 1) ? static_cast<PRUint32>(5 - count) : 1;
    if (n > 0) aOut[n++] = '.';
    size_t written = WriteNumberPart(parts[i], bytes, allowOctal, aOut + n);
    if (written == 0) return 0;
    n += written;
  }
  return n;
}

namespace {

// Copies sixteen bytes a step from in[*i] to dest[*n] while none of them
// needs work: every byte below 0x21 or from 0x7F up, '%', with aLower the
// capitals, with aCollapse a '/' after a '/' (prevSlash: the byte before
// in[*i] counts as one). Stops at the first byte that needs work or where
// fewer than sixteen are left. dest must have room for three bytes for
// each byte of the input.
inline void CopyPlainBlocks(const char* in, size_t length, bool aLower, bool aCollapse,
                            bool prevSlash, size_t* i, char* dest, size_t* n) {
#if defined(__SSE2__)
  const __m128i firstPrintable = _mm_set1_epi8(0x21), del = _mm_set1_epi8(0x7F);
  const __m128i percent = _mm_set1_epi8('%'), slash = _mm_set1_epi8('/');
  const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1);
  while (*i + 16 <= length) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + *i));
    __m128i work = _mm_or_si128(_mm_cmplt_epi8(v, firstPrintable),
                                _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, percent)));
    if (aLower) {
      work = _mm_or_si128(work, _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ)));
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(work));
    if (aCollapse) {
      unsigned slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash)));
      mask |= slashes & ((slashes << 1) | (prevSlash ? 1u : 0u));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + *n), v);
    unsigned step = mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16;
    *i += step;
    *n += step;
    if (mask) return;
    prevSlash = in[*i - 1] == '/';
  }
#else
  (void)in, (void)length, (void)aLower, (void)aCollapse, (void)prevSlash, (void)i, (void)dest,
      (void)n;
#endif
}

// Appends aText to aOut with every byte of kEscapeTable written as "%XX";
// with aLower, ASCII letters lower-cased; with aCollapse, runs of '/' come
// out as one. Runs that need none of it are copied whole. True when
// something was escaped; false with aOut unchanged when it cannot grow.
bool AppendEscaped(std::string_view aText, bool aLower, bool aCollapse, nsACString_internal& aOut,
                   bool* aEscaped) {
  *aEscaped = false;
  // Written into scratch room for every byte escaped, then appended at
  // once: one change of aOut.
  uint64_t room = uint64_t{aText.size()} * 3;
  if (uint64_t{aOut.Length()} + room > nsACString_internal::kMaxLength) return false;
  ScratchBuffer scratch(static_cast<size_t>(room));
  char* dest = scratch.data();
  if (!dest) return false;
  const bool* plain = kPlainBytes.plain[(aLower ? 1 : 0) + (aCollapse ? 2 : 0)];
  const char* in = aText.data();
  const size_t length = aText.size();
  size_t n = 0;
  size_t i = 0;
  while (i < length) {
    CopyPlainBlocks(in, length, aLower, aCollapse, i > 0 && in[i - 1] == '/', &i, dest, &n);
    // Byte by byte up to the next byte that needs work.
    while (i < length && plain[static_cast<unsigned char>(in[i])]) dest[n++] = in[i++];
    if (i == length) break;
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (kEscapeTable.escape[c]) {
      dest[n++] = '%';
      dest[n++] = int_to_hex_digit(c >> 4);
      dest[n++] = int_to_hex_digit(c & 0x0F);
      *aEscaped = true;
    } else if (c == '/') {
      // Only reached with aCollapse: '/' is plain otherwise.
      if (i == 0 || in[i - 1] != '/') dest[n++] = '/';
    } else {
      dest[n++] = static_cast<char>(c + ('a' - 'A'));
    }
    ++i;
  }
  return aOut.Append(dest, static_cast<PRUint32>(n));
}

// Appends a scratch copy's text (kScratchSlack readable bytes after it)
// to aOut with its ASCII capitals lower-cased, sixteen bytes a step, when
// none of its bytes escapes, which is what AppendEscaped with aLower then
// gives; false, with aOut unchanged, when a byte escapes.
bool AppendLowerCasedIfPlain(std::string_view aText, nsACString_internal& aOut) {
#if defined(__SSE2__)
  const char* in = aText.data();
  const size_t length = aText.size();
  // Plus one, signed, the escapes (0x00-0x20, 0x7F-0xFF) are the bytes
  // below 0x22.
  const __m128i one = _mm_set1_epi8(1), firstPlainPlusOne = _mm_set1_epi8(0x22);
  const __m128i percent = _mm_set1_epi8('%');
  uint32_t escapes = 0;
  for (size_t k = 0; k < length; k += 16) {
    __m128i v = Load16(in + k);
    __m128i w = _mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(v, one), firstPlainPlusOne),
                             _mm_cmpeq_epi8(v, percent));
    escapes |= static_cast<uint32_t>(_mm_movemask_epi8(w)) & TextBits(length, k);
  }
  if (escapes) return false;
  // Whole steps of sixteen, the last one written past the text into the
  // room asked for.
  size_t room = (length + 15) & ~size_t{15};
  if (room > nsACString_internal::kMaxLength) return false;
  return aOut.AppendWritten(static_cast<PRUint32>(room), [&](char* aDest) {
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (size_t k = 0; k < length; k += 16) {
      __m128i v = Load16(in + k);
      __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(aDest + k),
                       _mm_or_si128(v, _mm_and_si128(upper, caseBit)));
    }
    return static_cast<PRUint32>(length);
  });
#else
  (void)aText, (void)aOut;
  return false;
#endif
}

// The canonical path in one pass, for the text where decoding once gives
// what decoding again and again gives: every '%' starts a triple, and a
// triple that gives '%' is followed by two more hex digits (the decoded
// '%' takes them as its own triple, and so on). Then each decoded byte is
// final and is escaped at once. False, with aOut unchanged, for any other
// text. The result is written straight into aOut, in room for the longest
// it can be (a string that is used again keeps that room).
bool AppendPathDecodedOnce(std::string_view aText, nsACString_internal& aOut) {
  using namespace urlclassifier;
  const size_t length = aText.size();
  uint64_t outRoom = uint64_t{length} * 3 + kDestExtra;
  if (outRoom > nsACString_internal::kMaxLength) return false;
  // The scan reads around its text: from a padded copy, since the bytes
  // around the caller's text are not its own to read.
  ScratchBuffer room(kPadBefore + length + kPadAfter);
  if (!room.data()) return false;
  static const PathScan scan = FastestPathScan();  // chosen once
  size_t n = kNotOnePass;
  // Without the room n stays kNotOnePass.
  (void)aOut.AppendWritten(static_cast<PRUint32>(outRoom), [&](char* aDest) {
    n = scan(aText.data(), length, room.data(), aDest);
    return static_cast<PRUint32>(n == kNotOnePass ? 0 : n);
  });
  return n != kNotOnePass;
}

}  // namespace

// ---- nsISupports -------------------------------------------------------

NS_IMETHODIMP nsUrlClassifierUtils::QueryInterface(REFNSIID aIID, void** aInstancePtr) {
  static const QITableEntry kTable[] = {
      {&NS_GET_IID(nsIUrlClassifierUtils), 0},
      {&NS_GET_IID(nsISupports), 0},
      {nullptr, 0},
  };
  return NS_TableDrivenQI(this, kTable, aIID, aInstancePtr);
}

NS_IMETHODIMP_(nsrefcnt) nsUrlClassifierUtils::AddRef() { return ++mRefCnt; }

NS_IMETHODIMP_(nsrefcnt) nsUrlClassifierUtils::Release() {
  nsrefcnt count = --mRefCnt;
  if (count == 0) {
    mRefCnt = 1;  // a reference taken and dropped by the destructor must not free twice
    delete this;
    return 0;
  }
  return count;
}

nsresult nsUrlClassifierUtils::Init() { return NS_OK; }

// ---- keys ----------------------------------------------------------------

NS_IMETHODIMP nsUrlClassifierUtils::GetKeyForURI(nsIURI* aURI, nsACString_internal& aKey) {
  if (!aURI) return NS_ERROR_NULL_POINTER;
  nsCOMPtr<nsIURI> innerURI;
  nsCOMPtr<nsINestedURI> nestedURI = do_QueryInterface(aURI);
  if (nestedURI) {
    nsresult rv = nestedURI->GetInnermostURI(getter_AddRefs(innerURI));
    if (NS_FAILED(rv)) innerURI = nullptr;
  }
  nsIURI* uri = innerURI ? innerURI.get() : aURI;

  nsCAutoString host;
  uri->GetAsciiHost(host);
  if (host.IsEmpty()) return NS_ERROR_MALFORMED_URI;

  CanonicalizeHostname(host, aKey);

  // Room for the usual path with its query, so that it needs no heap.
  nsTAutoString<char, 512> path;
  nsresult rv = uri->GetPath(path);
  if (NS_FAILED(rv)) return rv;

  std::string_view pathText = View(path);
  pathText = pathText.substr(0, pathText.find('#'));
  AppendCanonicalPath(pathText, aKey);
  return NS_OK;
}

nsresult nsUrlClassifierUtils::CanonicalizeHostname(const nsACString_internal& hostname,
                                                    nsACString_internal& out) {
  // Decoded once and rid of stray dots in one scratch copy; the numeric
  // forms of an address are rewritten; then lower-cased and escaped
  // straight into out.
  // The scratch copies have kScratchSlack bytes of NUL after the text, so
  // that the usual host is looked at sixteen bytes at a time.
  std::string_view in = View(hostname);
  if (in.size() > SIZE_MAX - kScratchSlack) return NS_OK;
  ScratchBuffer scratch(in.size() + kScratchSlack);
  if (!scratch.data()) return NS_OK;  // out of memory: nothing appended
  size_t length = DecodeTriplesOnce(in, scratch.data());
  memset(scratch.data() + length, 0, kScratchSlack);
  if (HasStrayDotsInScratch(scratch.data(), length)) {
    size_t kept = DropStrayDots(scratch.data(), length);
    memset(scratch.data() + kept, 0, length - kept);
    length = kept;
  }
  std::string_view host(scratch.data(), length);

  char address[16 + kScratchSlack] = {};
  if (MayBeNumericInScratch(host.data(), host.size())) {
    size_t addressLength = WriteIPAddress(host, address);
    if (addressLength > 0) host = std::string_view(address, addressLength);
  }

  if (AppendLowerCasedIfPlain(host, out)) return NS_OK;
  bool escaped = false;
  AppendEscaped(host, /*aLower=*/true, /*aCollapse=*/false, out, &escaped);
  return NS_OK;
}

nsresult nsUrlClassifierUtils::CanonicalizePath(const nsACString_internal& path,
                                                nsACString_internal& out) {
  out.Truncate();
  AppendCanonicalPath(View(path), out);
  return NS_OK;
}

void nsUrlClassifierUtils::AppendCanonicalPath(std::string_view aPath, nsACString_internal& aOut) {
  // Text without '%' is the one-pass form too.
  if (AppendPathDecodedOnce(aPath, aOut)) return;
  bool escaped = false;
  ScratchBuffer scratch(aPath.size());
  if (!scratch.data()) return;  // out of memory: nothing appended
  size_t length = DecodeRepeatedly(aPath, scratch.data());
  AppendEscaped(std::string_view(scratch.data(), length), /*aLower=*/false, /*aCollapse=*/true,
                aOut, &escaped);
}

// ---- steps -----------------------------------------------------------------

void nsUrlClassifierUtils::CleanupHostname(const nsACString_internal& hostname,
                                           nsACString_internal& out) {
  out.Truncate();
  PRUint32 length = hostname.Length();
  if (!out.SetLength(length)) return;
  memcpy(out.BeginWriting(), hostname.BeginReading(), length);
  (void)out.SetLength(static_cast<PRUint32>(RemoveStrayDots(out.BeginWriting(), length)));  // shrinks
}

void nsUrlClassifierUtils::ParseIPAddress(const nsACString_internal& host,
                                          nsACString_internal& out) {
  char address[16];
  size_t length = WriteIPAddress(View(host), address);
  if (!out.Assign(address, static_cast<PRUint32>(length))) out.Truncate();  // out of memory: empty
}

void nsUrlClassifierUtils::CanonicalNum(const nsACString_internal& num, PRUint32 bytes,
                                        PRBool octalOk, nsACString_internal& out) {
  out.Truncate();
  std::string_view text = View(num);
  NumberForm form = FormOfNumber(text, octalOk);
  if (form.radix == 0) return;
  const char* format = form.radix == 8 ? "%o" : form.radix == 10 ? "%u"
                       : text[1] == 'X'  ? "0X%x"
                                         : "0x%x";
  nsCAutoString copy(text.data(), static_cast<PRUint32>(text.size()));
  PRUint32 value = 0;
  if (PR_sscanf(copy.get(), format, &value) != 1) return;

  // The parts are written most significant first. Counts above 4 give
  // leading zero parts; their text is written directly so that the
  // whole result costs one pass. A count whose text could not be held by
  // a string gives an empty result at once.
  if (bytes > 4) {
    uint64_t needed = (uint64_t{bytes} - 4) * 2 + 15;
    if (needed > nsACString_internal::kMaxLength || !out.SetCapacity(PRUint32(needed))) return;
  }
  for (PRUint32 i = bytes; i > 4; --i) {
    if (!out.AppendLiteral("0.")) {
      out.Truncate();
      return;
    }
  }
  PRUint32 shown = bytes < 4 ? bytes : 4;
  for (PRUint32 i = shown; i > 0; --i) {
    char buffer[4];
    const PRUint32 written = static_cast<PRUint32>(WriteByte((value >> (8 * (i - 1))) & 0xFF, buffer));
    if (!out.Append(buffer, written) || (i > 1 && !out.Append('.'))) {
      out.Truncate();
      return;
    }
  }
}

bool nsUrlClassifierUtils::SpecialEncode(const nsACString_internal& url, PRBool collapseSlashes,
                                         nsACString_internal& out) {
  bool escaped = false;
  AppendEscaped(View(url), /*aLower=*/false, collapseSlashes != PR_FALSE, out, &escaped);
  return escaped;
}

bool nsUrlClassifierUtils::ShouldURLEscape(unsigned char c) const { return kEscapeTable.escape[c]; }
