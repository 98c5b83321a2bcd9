#ifndef nsHashBytes_h__
#define nsHashBytes_h__

// NS_HashBytes: the 32-bit hash behind HashString (nsReadableUtils.h),
// inline so that hash tables can hash a key without a call.
//
// It reads the bytes eight at a time: a key of up to 16 bytes is two
// (possibly overlapping) little-endian words, and a longer key is folded
// in 16-byte blocks into a running state. Each step multiplies two 64-bit
// values to 128 bits and folds the halves together with an exclusive or,
// which mixes every input bit into every output bit in one multiply; the
// length seeds the state, so texts that differ only by trailing NUL
// bytes hash apart. A 20-byte key costs three dependent multiplies.
//
// Deterministic across runs, builds and platforms (the words are read as
// little-endian whatever the machine). Not meant to resist keys chosen to
// collide: it is a table hash, not a keyed one.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace orvex_hash_detail {

// The first fractional hexadecimal digits of pi, split into words: odd
// constants that no input is likely to cancel.
constexpr uint64_t kSeed = 0x243F6A8885A308D3ull;
constexpr uint64_t kBlock = 0x13198A2E03707345ull;
constexpr uint64_t kFinal = 0xA4093822299F31D1ull;

inline uint64_t LittleEndian(uint64_t aValue) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(aValue);
#else
  return aValue;
#endif
}

inline uint64_t Load64(const unsigned char* aBytes) {
  uint64_t word;
  memcpy(&word, aBytes, sizeof word);
  return LittleEndian(word);
}

inline uint64_t Load32(const unsigned char* aBytes) {
  uint32_t word;
  memcpy(&word, aBytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  return word;
}

// The 128-bit product of a and b, its halves folded together.
inline uint64_t MultiplyFold(uint64_t aA, uint64_t aB) {
  const unsigned __int128 product = static_cast<unsigned __int128>(aA) * aB;
  return uint64_t(product) ^ uint64_t(product >> 64);
}

}  // namespace orvex_hash_detail

inline uint32_t NS_HashBytes(const void* aData, size_t aLength) {
  using namespace orvex_hash_detail;
  const unsigned char* bytes = static_cast<const unsigned char*>(aData);
  uint64_t state = kSeed + aLength;
  uint64_t first, second;
  if (aLength <= 16) {
    if (aLength >= 8) {
      first = Load64(bytes);
      second = Load64(bytes + aLength - 8);
    } else if (aLength >= 4) {
      first = Load32(bytes);
      second = Load32(bytes + aLength - 4);
    } else if (aLength > 0) {
      // One to three bytes: the first, the middle and the last.
      first = (uint64_t(bytes[0]) << 16) | (uint64_t(bytes[aLength >> 1]) << 8) | bytes[aLength - 1];
      second = 0;
    } else {
      first = second = 0;
    }
  } else {
    size_t left = aLength;
    while (left > 16) {
      state = MultiplyFold(Load64(bytes) ^ kBlock, Load64(bytes + 8) ^ state);
      bytes += 16;
      left -= 16;
    }
    // The last 16 bytes, overlapping the last block when the length is no
    // multiple of 16.
    first = Load64(bytes + left - 16);
    second = Load64(bytes + left - 8);
  }
  const uint64_t mixed = MultiplyFold(first ^ kBlock, second ^ state);
  const uint64_t hash = MultiplyFold(mixed ^ kFinal, state ^ kFinal);
  return uint32_t(hash) ^ uint32_t(hash >> 32);
}

#endif  // nsHashBytes_h__
