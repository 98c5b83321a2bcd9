#ifndef bz2_crc32_h__
#define bz2_crc32_h__

// The stream format's CRC-32: polynomial 0x04C11DB7, most significant bit
// first, started at all ones and inverted at the end.

#include <cstddef>
#include <cstdint>

namespace bz2 {

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// The running (not yet inverted) CRC after `size` more bytes.
uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, size_t size);

}  // namespace bz2

#endif  // bz2_crc32_h__
