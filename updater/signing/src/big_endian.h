/*
 * Converts between 32-bit values and four bytes, highest byte first, whatever the machine's own
 * byte order.
 */
#ifndef updater_signing_src_big_endian_h__
#define updater_signing_src_big_endian_h__

// 32-bit big-endian fields of the record and the archive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 0x01020304 is appended as 01 02 03 04.
inline void PutBE32(uint32_t value, std::vector<uint8_t>* out) {
  out->push_back(static_cast<uint8_t>(value >> 24));
  out->push_back(static_cast<uint8_t>(value >> 16));
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

// The caller must have checked that four bytes are readable at `p`.
inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

#endif  // updater_signing_src_big_endian_h__
