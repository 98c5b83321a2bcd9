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

}  // namespace

#endif  // nsUrlClassifierByteTables_h__
