#ifndef bz2_huffman_h__
#define bz2_huffman_h__

// One of a block's coding tables: canonical codes given by their lengths
// (1 to 20 bits), symbols of one length numbered in symbol order.
//
// The lengths need not make a prefix code: codes are read a bit at a time
// from the shortest length on, and taken at the first length whose codes
// (numbered as if the shorter ones were complete) reach the value read, so
// that oversubscribed and incomplete sets decode as the format's reference
// decoder decodes them; a value that no length reaches by 20 bits is an
// error. Codes of up to kFastBits bits come out of one table lookup.

#include <cstdint>

#include "bit_reader.h"

namespace bz2 {

constexpr int kMaxCodeLength = 20;
constexpr int kMaxAlphabet = 258;

class HuffmanTable {
 public:
  static constexpr int kFastBits = 12;

  void Build(const uint8_t* lengths, int alphabet_size);

  // The next symbol, or -1 when no code matches (the reader then stands 20
  // bits on from where the code began).
  int Decode(BitCursor* bits) const {
    bits->Refill();
    const uint16_t entry = mFast[bits->Peek(kFastBits)];
    if (entry != 0) {
      bits->Skip(entry & 31);
      return entry >> 5;
    }
    int length;
    const int symbol = DecodeLong(bits->Peek(kMaxCodeLength), &length);
    bits->Skip(length);
    return symbol;
  }

 private:
  // The symbol whose code begins the 20 `bits` (or -1), and the code's
  // length (20 when none matches).
  int DecodeLong(uint32_t bits, int* length) const;

  // (symbol << 5) | length for each value of the next kFastBits bits whose
  // code is that short; 0 otherwise.
  uint16_t mFast[1 << kFastBits];
  int mMinLength = 0;
  int mMaxLength = 0;
  // Per length: the first code value, the last one (first - 1 when none),
  // and the index in mSymbols of the first symbol of that length.
  int64_t mFirst[kMaxCodeLength + 2];
  int64_t mLast[kMaxCodeLength + 2];
  int mIndex[kMaxCodeLength + 2];
  uint16_t mSymbols[kMaxAlphabet];  // by length, then symbol
};

}  // namespace bz2

#endif  // bz2_huffman_h__
