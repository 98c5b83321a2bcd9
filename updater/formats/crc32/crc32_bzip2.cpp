// CRC-32/BZIP2: polynomial P = 0x04C11DB7, most significant bit first.
//
// The folded form keeps four 128-bit remainders, each congruent (mod P) to
// its share of the message so far, and moves each 512 bits on per step:
// a 128-bit value H*x^64 + L that stands d bits before the end of the
// message is congruent to H*(x^(d+64) mod P) + L*(x^d mod P), two carry-less
// products of a 64-bit half and a 32-bit constant. The last remainder is
// then taken by the tables as 16 bytes of message, and so is the tail.

#include "crc32_bzip2.h"

#include <immintrin.h>

#include <cstring>

// bzip2 exports the table of its CRC but declares it only in a private header.
extern "C" unsigned int BZ2_crc32Table[256];

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Eight tables for taking eight bytes a step: table k gives the effect of a
// byte followed by k zero bytes. Table 0 is bzip2's own.
struct CrcTables {
  uint32_t t[8][256];
  CrcTables() {
    for (int i = 0; i < 256; ++i) t[0][i] = BZ2_crc32Table[i];
    for (int k = 1; k < 8; ++k) {
      for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
  }
};

const CrcTables& Tables() {
  static const CrcTables tables;
  return tables;
}

// x^n mod P, for the folding distances.
constexpr uint64_t PowerModP(int n) {
  uint32_t r = kPolynomial;  // x^32 mod P
  for (int i = 32; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
  return r;
}

}  // namespace

uint32_t Crc32Bzip2Tables(uint32_t crc, const unsigned char* data, size_t size) {
  const auto& t = Tables().t;
  for (; size >= 8; data += 8, size -= 8) {
    const uint32_t high = crc ^ ReadBE32(data);
    const uint32_t low = ReadBE32(data + 4);
    crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^ t[4][high & 0xFF] ^
          t[3][low >> 24] ^ t[2][(low >> 16) & 0xFF] ^ t[1][(low >> 8) & 0xFF] ^ t[0][low & 0xFF];
  }
  for (; size > 0; ++data, --size) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data];
  return crc;
}

namespace {

// a * b mod P, both of degree below 32.
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int bit = 31; bit >= 0; --bit) {
    product = (product & 0x80000000u) ? (product << 1) ^ kPolynomial : product << 1;
    if ((b >> bit) & 1) product ^= a;
  }
  return product;
}

}  // namespace

uint32_t Crc32Bzip2Combine(uint32_t crc, uint32_t tail, uint64_t size) {
  // crc * x^(8 size) mod P, the power by squaring from x^8.
  uint32_t power = 0x100u;
  uint32_t shifted = crc;
  for (uint64_t n = size; n > 0; n >>= 1) {
    if (n & 1) shifted = MultiplyModP(shifted, power);
    power = MultiplyModP(power, power);
  }
  return shifted ^ tail;
}

bool Crc32Bzip2CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return can;
}

namespace {

#define FOLD_TARGET __attribute__((target("pclmul,ssse3")))

// 16 message bytes as one 128-bit value, the first bit the highest.
FOLD_TARGET inline __m128i Load(const unsigned char* p) {
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// `value` moved on by the distance whose constants `k` holds: x^(d+64) mod P
// in the high half, x^d mod P in the low.
FOLD_TARGET inline __m128i Fold(__m128i value, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(value, k, 0x11), _mm_clmulepi64_si128(value, k, 0x00));
}

FOLD_TARGET inline __m128i Constants(int d) {
  return _mm_set_epi64x(static_cast<long long>(PowerModP(d + 64)), static_cast<long long>(PowerModP(d)));
}

}  // namespace

FOLD_TARGET uint32_t Crc32Bzip2Folded(uint32_t crc, const unsigned char* data, size_t size) {
  if (size < 128) return Crc32Bzip2Tables(crc, data, size);
  // The register enters as the first 32 bits of the message, added in.
  __m128i a0 = _mm_xor_si128(Load(data), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
  __m128i a1 = Load(data + 16);
  __m128i a2 = Load(data + 32);
  __m128i a3 = Load(data + 48);
  data += 64;
  size -= 64;
  const __m128i by512 = Constants(512);
  for (; size >= 64; data += 64, size -= 64) {
    a0 = _mm_xor_si128(Fold(a0, by512), Load(data));
    a1 = _mm_xor_si128(Fold(a1, by512), Load(data + 16));
    a2 = _mm_xor_si128(Fold(a2, by512), Load(data + 32));
    a3 = _mm_xor_si128(Fold(a3, by512), Load(data + 48));
  }
  const __m128i by128 = Constants(128);
  __m128i a = _mm_xor_si128(Fold(a0, Constants(384)), _mm_xor_si128(Fold(a1, Constants(256)), Fold(a2, by128)));
  a = _mm_xor_si128(a, a3);
  for (; size >= 16; data += 16, size -= 16) a = _mm_xor_si128(Fold(a, by128), Load(data));

  // The remainder as 16 message bytes, first byte first.
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  unsigned char bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(a, reverse));
  crc = Crc32Bzip2Tables(0, bytes, sizeof bytes);
  return Crc32Bzip2Tables(crc, data, size);
}

uint32_t Crc32Bzip2(uint32_t crc, const unsigned char* data, size_t size) {
  return Crc32Bzip2CanFold() ? Crc32Bzip2Folded(crc, data, size) : Crc32Bzip2Tables(crc, data, size);
}
