#include "crc32.h"

#include <cstring>

namespace bz2 {

namespace {

// Tables for eight bytes at a time: entry k of table n is the CRC of byte k
// followed by n zero bytes.
struct CrcTables {
  uint32_t table[8][256];
  constexpr CrcTables() : table() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t crc = byte << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04C11DB7u : 0u);
      table[0][byte] = crc;
    }
    for (int n = 1; n < 8; ++n) {
      for (int byte = 0; byte < 256; ++byte) {
        const uint32_t prev = table[n - 1][byte];
        table[n][byte] = (prev << 8) ^ table[0][prev >> 24];
      }
    }
  }
};

constexpr CrcTables kTables;

uint32_t LoadBigEndian32(const uint8_t* bytes) {
  uint32_t word;
  memcpy(&word, bytes, 4);
  return __builtin_bswap32(word);
}

}  // namespace

uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, size_t size) {
  const auto& t = kTables.table;
  for (; size >= 8; bytes += 8, size -= 8) {
    const uint32_t high = crc ^ LoadBigEndian32(bytes);
    const uint32_t low = LoadBigEndian32(bytes + 4);
    crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^ t[4][high & 0xFF] ^
          t[3][low >> 24] ^ t[2][(low >> 16) & 0xFF] ^ t[1][(low >> 8) & 0xFF] ^ t[0][low & 0xFF];
  }
  for (; size > 0; ++bytes, --size) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *bytes];
  return crc;
}

}  // namespace bz2
