#ifndef nsUrlClassifierPathScanLoop_h__
#define nsUrlClassifierPathScanLoop_h__

// The loop of the one-pass path scan, around the masks of work bytes that
// each form of the scan builds its own way. Included by the files of the
// scan only, each built for its own processor features; so everything here
// lives in an unnamed namespace.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nsUrlClassifierByteTables.h"
#include "nsUrlClassifierPathScan.h"

namespace {

// Copies aLength bytes from aFrom to aTo 32 at a time (Form::Copy32), the
// first 64 at once, so that the runs between escapes seldom take a branch;
// both may be written or read up to 63 bytes past the run.
template <class Form>
inline void CopyRun(const char* aFrom, size_t aLength, char* aTo) {
  Form::Copy32(aFrom, aTo);
  Form::Copy32(aFrom + 32, aTo + 32);
  for (size_t k = 64; k < aLength; k += 32) Form::Copy32(aFrom + k, aTo + k);
}

// Copies the aLength bytes at aText to aTo and pads the copy (see
// nsUrlClassifierPathScan.h). The usual path, of 32 to 128 bytes, takes
// four overlapping steps and no loop, whose end would follow the length.
template <class Form>
inline void CopyPadded(const char* aText, size_t aLength, char* aTo) {
  using urlclassifier::kPad;
  aTo[-1] = kPad;
  if (aLength - 32 <= 96) {
#pragma GCC unroll 4
    for (size_t k = 0; k < 128; k += 32) {
      size_t at = k < aLength - 32 ? k : aLength - 32;
      Form::Copy32(aText + at, aTo + at);
    }
  } else if (aLength > 128) {
    for (size_t k = 0; k + 32 < aLength; k += 32) Form::Copy32(aText + k, aTo + k);
    Form::Copy32(aText + aLength - 32, aTo + aLength - 32);
  } else if (aLength >= 16) {
    memcpy(aTo, aText, 16);
    memcpy(aTo + aLength - 16, aText + aLength - 16, 16);
  } else if (aLength >= 4) {
    // Two overlapping halves of four or eight bytes.
    size_t half = aLength >= 8 ? 8 : 4;
    uint64_t head = 0, tail = 0;
    memcpy(&head, aText, half);
    memcpy(&tail, aText + aLength - half, half);
    memcpy(aTo, &head, half);
    memcpy(aTo + aLength - half, &tail, half);
  } else if (aLength > 0) {
    aTo[0] = aText[0];
    aTo[aLength / 2] = aText[aLength / 2];
    aTo[aLength - 1] = aText[aLength - 1];
  }
  memset(aTo + aLength, kPad, urlclassifier::kPadAfter);
}

// The byte that the two hex digits at aText spell, or 256 and more when
// either is no hex digit: one load of both and one of the table.
inline unsigned HexPairAt(const char* aText) {
  uint16_t digits;
  memcpy(&digits, aText, 2);
  return urlclassifier::kTwoDigitTable.byte[digits];
}

// Whether the text ends where no triple can: a '%' in its last two bytes
// starts none, and a "%25" in its last four gives a '%' whose own triple
// would run past the end. Such a text is never in the one-pass form, and
// no other triple or chain of two reads past the end.
inline bool EndsInBrokenTriple(const char* aText, size_t aLength) {
  if (aLength < 4) {
    auto percentAt = [&](size_t aBack) { return aLength >= aBack && aText[aLength - aBack] == '%'; };
    return percentAt(1) || percentAt(2) || (percentAt(3) && aText[1] == '2' && aText[2] == '5');
  }
  // The last four bytes, the first of them in the low byte; no branch on
  // what they are (many paths end in a triple).
  uint32_t last;
  memcpy(&last, aText + aLength - 4, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  last = __builtin_bswap32(last);
#endif
  constexpr uint32_t kPercent25 = '%' | '2' << 8 | '5' << 16;
  return ((last >> 24) == '%') | (((last >> 16) & 0xFF) == '%') | ((last >> 8) == kPercent25) |
         ((last & 0xFFFFFF) == kPercent25);
}

// The bits of a 64-bit mask below aCount, for a count from 1 up (0 gives
// every bit, which only a mask that is empty already meets), without a
// branch.
inline uint64_t BitsBelow(size_t aCount) {
  size_t count = aCount < 64 ? aCount : 64;
  return ~uint64_t{0} >> ((64 - count) & 63);
}

// The scan of aText[0, aLength) into dest (see nsUrlClassifierPathScan.h),
// read in place, or with aRoom from a padded copy there. A Form, made once
// a scan (its constants then stay in registers), gives in Mask(chunk) the
// bytes of the 32 at chunk that need work, bit j for chunk[j]: escapes,
// '%', and each '/' after a '/' or after the 'F' of what may be a "%2F"
// triple (it reads chunk[-1] to chunk[33]); a form may leave out a triple
// that stays as it is. The runs between work bytes are copied whole; the
// work bytes of a block come from its masks, so that the text's bytes
// decide few branches and the next work byte need not wait for the one
// before. The bytes around the text change nothing (but for a '/' before
// it, which a caller never gives): the mask bits past the end are dropped,
// a text that ends in a broken triple is refused at once, and a chain of
// more than two triples ends at the end of the text.
template <class Form>
inline size_t ScanPathWith(const char* aText, size_t aLength, char* aRoom, char* dest) {
  if (aLength == 0) return 0;
  if (EndsInBrokenTriple(aText, aLength)) return urlclassifier::kNotOnePass;
  const char* in = aText;
  if (aRoom) {
    char* copy = aRoom + urlclassifier::kPadBefore;
    CopyPadded<Form>(aText, aLength, copy);
    in = copy;
  }
  const Form form;
  size_t i = 0, n = 0;         // read and written so far
  size_t slashEnd = SIZE_MAX;  // where a decoded '/' was last followed
  for (size_t block = 0; block < aLength; block += 128) {
    // Four chunks a block, so that the usual path ends its loop of work
    // bytes once; those past the end are not looked at.
    uint64_t low = form.Mask(in + block), high = 0;
    if (block + 32 < aLength) low |= uint64_t{form.Mask(in + block + 32)} << 32;
    if (block + 64 < aLength) high = form.Mask(in + block + 64);
    if (block + 96 < aLength) high |= uint64_t{form.Mask(in + block + 96)} << 32;
    // Only the bits of the text count (high is 0 already where the text
    // ends within 64 bytes of the block, whatever the count gives).
    low &= BitsBelow(aLength - block);
    high &= BitsBelow(aLength - block - 64);
    while (low | high) {
      // The bytes up to the work byte are plain; the digits of a triple
      // never need work, so the next work byte is never inside one.
      size_t p = block + (low ? static_cast<unsigned>(__builtin_ctzll(low))
                              : 64 + static_cast<unsigned>(__builtin_ctzll(high)));
      if (low) {
        low &= low - 1;
      } else {
        high &= high - 1;
      }
      CopyRun<Form>(in + i, p - i, dest + n);
      n += p - i;
      // Every work byte takes one way, without branches on what it is:
      // a triple is decoded, any other byte taken as it is.
      unsigned char c = static_cast<unsigned char>(in[p]);
      unsigned isPercent = c == '%';
      unsigned pair = HexPairAt(in + p + 1);
      unsigned byte = c ^ ((c ^ pair) & (0u - isPercent));  // chosen by a mask, not a branch
      i = p + 1 + 2 * isPercent;
      // A triple that gives '%' takes the next two hex digits as its own
      // triple ("%252F"), the same way.
      unsigned isChain = byte == '%';
      unsigned next = HexPairAt(in + i);
      byte ^= (byte ^ next) & (0u - isChain);
      i += 2 * isChain;
      uint32_t code = kFinalBytes.code[byte];
      if (__builtin_expect(code == 0, 0)) {
        // A '%' that starts no triple, or a chain longer than two triples:
        // the '%' takes the next two hex digits, and so on.
        if (byte > 0xFF) return urlclassifier::kNotOnePass;
        while (byte == '%') {
          if (i + 2 > aLength) return urlclassifier::kNotOnePass;
          int hi = HexValue(in[i]), lo = HexValue(in[i + 1]);
          if ((hi | lo) < 0) return urlclassifier::kNotOnePass;
          byte = static_cast<unsigned>(hi * 16 + lo);
          i += 2;
        }
        code = kEscapedBytes.code[byte];
      }
      // A '/' after a '/' is folded. The byte before is '/' when the text
      // has one there, or when the last work byte, right before, gave one.
      unsigned prevSlash = (in[static_cast<ptrdiff_t>(p) - 1] == '/') | (slashEnd == p);
      unsigned isSlash = byte == '/';
      memcpy(dest + n, &code, 4);
      n += (code >> 24) & ((isSlash & prevSlash) - 1);
      slashEnd = i | (size_t{isSlash} - 1);
    }
  }
  CopyRun<Form>(in + i, aLength - i, dest + n);
  return n + aLength - i;
}

}  // namespace

#endif  // nsUrlClassifierPathScanLoop_h__
