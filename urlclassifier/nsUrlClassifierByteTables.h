#ifndef nsUrlClassifierByteTables_h__
#define nsUrlClassifierByteTables_h__

// The byte classes of key canonicalisation, built at compile time. They
// live in an unnamed namespace: the path scan is built once for each set of
// processor features, and its files must share no inline code that one of
// them compiled for a processor the others do not need.

#include <cstdint>

namespace {

// The escape class of every byte: 0x00-0x20, '%' and 0x7F-0xFF escape.
struct EscapeTable {
  bool escape[256];
  constexpr EscapeTable() : escape() {
    for (int c = 0; c < 256; ++c) escape[c] = c <= 0x20 || c == '%' || c >= 0x7F;
  }
};
constexpr EscapeTable kEscapeTable;

// The value of every byte as a hex digit, -1 for the others.
struct HexTable {
  signed char value[256];
  constexpr HexTable() : value() {
    for (int c = 0; c < 256; ++c) {
      value[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                 : -1);
    }
  }
};
constexpr HexTable kHexTable;

inline int HexValue(char c) { return kHexTable.value[static_cast<unsigned char>(c)]; }

// Each byte as it comes out of escaping: its "%XX" form or itself in the
// low three bytes, and how many of them count in the top byte.
struct EscapedByteTable {
  uint32_t code[256];
  constexpr EscapedByteTable() : code() {
    for (unsigned c = 0; c < 256; ++c) {
      if (kEscapeTable.escape[c]) {
        code[c] = '%' | uint32_t(static_cast<unsigned char>("0123456789ABCDEF"[c >> 4])) << 8 |
                  uint32_t(static_cast<unsigned char>("0123456789ABCDEF"[c & 0x0F])) << 16 |
                  3u << 24;
      } else {
        code[c] = c | 1u << 24;
      }
    }
  }
};
constexpr EscapedByteTable kEscapedBytes;

// Two hex digits read at once: kHexPair.high[first] + kHexPair.low[second]
// is the byte they spell, or 256 and more when either is no hex digit.
struct HexPairTable {
  uint16_t high[256];
  uint16_t low[256];
  constexpr HexPairTable() : high(), low() {
    for (int c = 0; c < 256; ++c) {
      int value = kHexTable.value[c];
      high[c] = static_cast<uint16_t>(value < 0 ? 256 : value * 16);
      low[c] = static_cast<uint16_t>(value < 0 ? 256 : value);
    }
  }
};
constexpr HexPairTable kHexPair;

// What a work byte of the path scan comes out as when it is final
// (kEscapedBytes), by the byte or the sum of kHexPair of its triple; 0 for
// those that need more: '%' (a triple that gives '%') and the sums of no
// triple.
struct FinalByteTable {
  uint32_t code[513];
  constexpr FinalByteTable() : code() {
    for (unsigned byte = 0; byte < 256; ++byte) code[byte] = byte == '%' ? 0 : kEscapedBytes.code[byte];
  }
};
constexpr FinalByteTable kFinalBytes;

}  // namespace

#endif  // nsUrlClassifierByteTables_h__
