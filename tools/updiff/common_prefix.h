#ifndef tools_updiff_common_prefix_h__
#define tools_updiff_common_prefix_h__

#include <cstdint>
#include <cstring>

// Length of the common prefix of a[0..limit) and b[0..limit), eight bytes at
// a time.
inline int64_t CommonPrefix(const unsigned char* a, const unsigned char* b, int64_t limit) {
  int64_t i = 0;
  while (i + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) {
      // The first differing byte is the lowest one on little-endian machines.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return i + __builtin_ctzll(x ^ y) / 8;
#else
      return i + __builtin_clzll(x ^ y) / 8;
#endif
    }
    i += 8;
  }
  while (i < limit && a[i] == b[i]) i++;
  return i;
}

#endif  // tools_updiff_common_prefix_h__
