#ifndef nsUTF8Utils_h__
#define nsUTF8Utils_h__

// UTF-8 and UTF-16 walkers shared by the conversion functions. Internal to
// the string code.
//
// DecodeUTF8 hands every code point of the bytes to aEmit, with U+FFFD for
// each maximal invalid subpart (the replacement practice of the Unicode
// standard): a lead byte that cannot start a sequence, a sequence cut short
// by a byte that cannot continue it or by the end of the input, overlong
// forms (C0, C1, E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and values above
// U+10FFFF (F4 90-BF, F5-FF). A truncated but otherwise valid prefix becomes
// one U+FFFD; the byte that broke it is examined again as a new start.
//
// DecodeUTF16 hands every code point of the units to aEmit: surrogate
// pairs are combined, lone surrogates become U+FFFD.

#include <stddef.h>
#include <stdint.h>

namespace nsUTF8Utils {

constexpr uint32_t kReplacement = 0xFFFD;

// Returns the number of invalid subparts replaced.
template <class Emit>
size_t DecodeUTF8(const unsigned char* aSrc, size_t aLength, Emit&& aEmit) {
  size_t errors = 0;
  size_t i = 0;
  while (i < aLength) {
    unsigned b = aSrc[i];
    if (b < 0x80) {
      aEmit(uint32_t(b));
      ++i;
      continue;
    }
    unsigned need;
    unsigned lower = 0x80, upper = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      aEmit(kReplacement);
      ++errors;
      ++i;
      continue;
    }
    size_t j = i + 1;
    unsigned got = 0;
    while (got < need && j < aLength) {
      unsigned c = aSrc[j];
      if (c < lower || c > upper) break;
      cp = (cp << 6) | (c & 0x3F);
      lower = 0x80;
      upper = 0xBF;
      ++j;
      ++got;
    }
    if (got == need) {
      aEmit(cp);
    } else {
      aEmit(kReplacement);
      ++errors;
    }
    i = j;
  }
  return errors;
}

template <class Emit>
void DecodeUTF16(const char16_t* aSrc, size_t aLength, Emit&& aEmit) {
  size_t i = 0;
  while (i < aLength) {
    uint32_t u = aSrc[i];
    if (u < 0xD800 || u > 0xDFFF) {
      aEmit(u);
      ++i;
    } else if (u <= 0xDBFF && i + 1 < aLength && aSrc[i + 1] >= 0xDC00 && aSrc[i + 1] <= 0xDFFF) {
      aEmit(0x10000 + ((u - 0xD800) << 10) + (uint32_t(aSrc[i + 1]) - 0xDC00));
      i += 2;
    } else {
      aEmit(kReplacement);
      ++i;
    }
  }
}

inline size_t UTF8Length(uint32_t aCodePoint) {
  return aCodePoint < 0x80 ? 1 : aCodePoint < 0x800 ? 2 : aCodePoint < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of aCodePoint (a scalar value) at aOut; returns
// the position behind it.
inline char* EncodeUTF8(uint32_t aCodePoint, char* aOut) {
  if (aCodePoint < 0x80) {
    *aOut++ = char(aCodePoint);
  } else if (aCodePoint < 0x800) {
    *aOut++ = char(0xC0 | (aCodePoint >> 6));
    *aOut++ = char(0x80 | (aCodePoint & 0x3F));
  } else if (aCodePoint < 0x10000) {
    *aOut++ = char(0xE0 | (aCodePoint >> 12));
    *aOut++ = char(0x80 | ((aCodePoint >> 6) & 0x3F));
    *aOut++ = char(0x80 | (aCodePoint & 0x3F));
  } else {
    *aOut++ = char(0xF0 | (aCodePoint >> 18));
    *aOut++ = char(0x80 | ((aCodePoint >> 12) & 0x3F));
    *aOut++ = char(0x80 | ((aCodePoint >> 6) & 0x3F));
    *aOut++ = char(0x80 | (aCodePoint & 0x3F));
  }
  return aOut;
}

// Writes the UTF-16 form of aCodePoint; returns the position behind it.
inline char16_t* EncodeUTF16(uint32_t aCodePoint, char16_t* aOut) {
  if (aCodePoint < 0x10000) {
    *aOut++ = char16_t(aCodePoint);
  } else {
    aCodePoint -= 0x10000;
    *aOut++ = char16_t(0xD800 + (aCodePoint >> 10));
    *aOut++ = char16_t(0xDC00 + (aCodePoint & 0x3FF));
  }
  return aOut;
}

}  // namespace nsUTF8Utils

#endif  // nsUTF8Utils_h__
