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

// Copies aLength bytes from aFrom to aTo 32 at a time (Form::Copy32), so
// that the short runs between escapes cost no branch; both may be written
// or read up to 31 bytes past the run.
template <class Form>
inline void CopyRun(const char* aFrom, size_t aLength, char* aTo) {
  Form::Copy32(aFrom, aTo);
  for (size_t k = 32; k < aLength; k += 32) Form::Copy32(aFrom + k, aTo + k);
}

// The scan of in[0, aLength) into dest (see nsUrlClassifierPathScan.h).
// A Form, made once a scan (its constants then stay in registers), gives
// in Mask(chunk) the bytes of the 64 at chunk that need work, bit j for
// chunk[j]: escapes, '%', and each '/' after a '/' or after the 'F' of
// what may be a "%2F" triple (chunk[-1] is read too). The runs between
// work bytes are copied whole; the work bytes of a chunk come from its
// mask, so that the text's bytes decide few branches and the next work
// byte need not wait for the one before.
template <class Form>
inline size_t ScanPathWith(const char* in, size_t aLength, char* dest) {
  const Form form;
  size_t i = 0, n = 0;         // read and written so far
  size_t slashEnd = SIZE_MAX;  // where a decoded '/' was last followed
  for (size_t block = 0; block < aLength; block += 128) {
    // Two chunks a block, so that the usual path ends its loop of work
    // bytes once.
    uint64_t low = form.Mask(in + block);
    uint64_t high = block + 64 < aLength ? form.Mask(in + block + 64) : 0;
    while (low | high) {
      // The bytes up to the work byte are plain; the digits of a triple
      // never need work, so the next work byte is never inside one.
      size_t p = block + (low ? static_cast<size_t>(__builtin_ctzll(low))
                              : 64 + static_cast<size_t>(__builtin_ctzll(high)));
      if (low) {
        low &= low - 1;
      } else {
        high &= high - 1;
      }
      CopyRun<Form>(in + i, p - i, dest + n);
      n += p - i;
      if (in[p] == '%') {
        // Most triples give a byte that is no '%' and no '/': escaped
        // again at once.
        int hi = HexValue(in[p + 1]), lo = HexValue(in[p + 2]);
        if ((hi | lo) < 0) return urlclassifier::kNotOnePass;
        unsigned decoded = static_cast<unsigned>(hi * 16 + lo);
        if (__builtin_expect(decoded != '%' && decoded != '/', 1)) {
          uint32_t code = kEscapedBytes.code[decoded];
          memcpy(dest + n, &code, 4);
          n += code >> 24;
          i = p + 3;
          continue;
        }
      }
      // The byte before is '/' when the text has one there, or when the
      // last work byte, right before, gave one.
      unsigned prevSlash = (in[static_cast<ptrdiff_t>(p) - 1] == '/') | (slashEnd == p);
      // A triple is decoded, any other byte taken as it is.
      unsigned char c = static_cast<unsigned char>(in[p]);
      unsigned isPercent = c == '%';
      int hi = HexValue(in[p + 1]), lo = HexValue(in[p + 2]);
      // One branch, on the flags as numbers (a branch on isPercent alone
      // would follow the text).
      unsigned notTriple = isPercent & (static_cast<unsigned>(hi | lo) >> 31);
      if (__builtin_expect(notTriple, 0)) return urlclassifier::kNotOnePass;
      // The decoded byte chosen by a mask, not by a branch on the text.
      unsigned decoded = static_cast<unsigned>(hi * 16 + lo) & 0xFF;
      c = static_cast<unsigned char>(c ^ ((c ^ decoded) & (0u - isPercent)));
      i = p + 1 + 2 * isPercent;
      while (c == '%') {
        // A decoded '%' takes the next two hex digits as its triple.
        hi = HexValue(in[i]);
        lo = HexValue(in[i + 1]);
        if ((hi | lo) < 0) return urlclassifier::kNotOnePass;
        c = static_cast<unsigned char>(hi * 16 + lo);
        i += 2;
      }
      uint32_t code = kEscapedBytes.code[c];
      memcpy(dest + n, &code, 4);
      unsigned isSlash = c == '/';
      n += (code >> 24) & ((isSlash & prevSlash) - 1);  // a '/' after a '/' is folded
      slashEnd = i | (size_t{isSlash} - 1);
    }
  }
  CopyRun<Form>(in + i, aLength - i, dest + n);
  return n + aLength - i;
}

}  // namespace

#endif  // nsUrlClassifierPathScanLoop_h__
