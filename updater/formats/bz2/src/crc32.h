#ifndef bz2_crc32_h__
#define bz2_crc32_h__

// The stream format's CRC-32: polynomial 0x04C11DB7, most significant bit
// first, started at all ones and inverted at the end.

#include <cstddef>
#include <cstdint>

#include "crc32_bzip2.h"

namespace bz2 {

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// The running (not yet inverted) CRC after `size` more bytes: the same
// CRC-32/BZIP2 as the patch format's, by its fastest form here.
inline uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, size_t size) { return Crc32Bzip2(crc, bytes, size); }

}  // namespace bz2

#endif  // bz2_crc32_h__
