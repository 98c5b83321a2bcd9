/*
 * Build turns code lengths into canonical numbering: a first and last code value for each length,
 * and the symbols sorted by length. From these it fills a table indexed by the next kFastBits
 * bits. Decode looks there first and calls DecodeLong on a zero entry, so Build has to run before
 * any decoding.
 */
#include "huffman.h"

#include <algorithm>

namespace bz2 {

void HuffmanTable::Build(const uint8_t* lengths, int alphabet_size) {
  int count[kMaxCodeLength + 2] = {};
  mMinLength = kMaxCodeLength;
  mMaxLength = 1;
  for (int s = 0; s < alphabet_size; ++s) {
    ++count[lengths[s]];
    mMinLength = std::min<int>(mMinLength, lengths[s]);
    mMaxLength = std::max<int>(mMaxLength, lengths[s]);
  }
  int index = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    mIndex[length] = index;
    index += count[length];
  }
  int next[kMaxCodeLength + 2];
  std::copy(mIndex, mIndex + kMaxCodeLength + 1, next);
  for (int s = 0; s < alphabet_size; ++s) mSymbols[next[lengths[s]]++] = static_cast<uint16_t>(s);

  int64_t first = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    if (length < mMinLength || length > mMaxLength) {
      mFirst[length] = 1;  // no value reaches these lengths
      mLast[length] = 0;
      continue;
    }
    mFirst[length] = first;
    mLast[length] = first + count[length] - 1;
    // The next length goes on from the value after the last one, with a zero bit appended: lengths
    // 1, 2, 2 give the code 0, then 2 and 3 (10 and 11).
    first = (mLast[length] + 1) << 1;
  }

  // The codes of each length take the entries right after the shorter
  // ones' (canonical numbering), so the entries left at the end are those
  // of longer codes and of values no code has.
  int64_t filled = 0;
  for (int length = mMinLength; length <= std::min(mMaxLength, kFastBits); ++length) {
    // An oversubscribed set can number codes past what `length` bits hold (three codes of length 1
    // end at 2); the cap keeps the fill inside mFast.
    const int64_t reachable = std::min<int64_t>(mLast[length], (int64_t{1} << length) - 1);
    const int shift = kFastBits - length;
    for (int64_t value = mFirst[length]; value <= reachable; ++value) {
      const int symbol = mSymbols[mIndex[length] + static_cast<int>(value - mFirst[length])];
      const uint16_t entry = static_cast<uint16_t>((symbol << 5) | length);
      const int64_t from = value << shift;
      std::fill(mFast + from, mFast + from + (int64_t{1} << shift), entry);
      filled = from + (int64_t{1} << shift);
    }
  }
  std::fill(mFast + filled, mFast + (1 << kFastBits), uint16_t{0});
}

int HuffmanTable::DecodeLong(uint32_t bits, int* code_length) const {
  // A zero table entry has already ruled out the lengths up to kFastBits.
  for (int length = std::max(mMinLength, kFastBits + 1); length <= mMaxLength; ++length) {
    const int64_t value = bits >> (kMaxCodeLength - length);
    if (value >= mFirst[length] && value <= mLast[length]) {
      *code_length = length;
      return mSymbols[mIndex[length] + static_cast<int>(value - mFirst[length])];
    }
  }
  *code_length = kMaxCodeLength;
  return -1;
}

}  // namespace bz2
