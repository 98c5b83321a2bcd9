#ifndef orvex_nsAsciiClasses_h__
#define orvex_nsAsciiClasses_h__

// ASCII character classes and hexadecimal digits, for the runtime's own
// parsers and encoders. Bytes, not locale-dependent: every byte from 0x80
// up is in no class.

namespace orvex {

constexpr bool IsASCIIDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsASCIIAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool IsASCIIUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

constexpr char ASCIILower(char c) {
  return IsASCIIUpper(static_cast<unsigned char>(c)) ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The value of a hexadecimal digit (either case), or -1 for any other
// byte.
constexpr int HexValue(unsigned char c) {
  if (IsASCIIDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool IsASCIIHexDigit(unsigned char c) { return HexValue(c) >= 0; }

// The digit of a value 0-15.
constexpr char HexDigitUpper(unsigned aValue) { return "0123456789ABCDEF"[aValue & 0xF]; }
constexpr char HexDigitLower(unsigned aValue) { return "0123456789abcdef"[aValue & 0xF]; }

}  // namespace orvex

#endif  // orvex_nsAsciiClasses_h__
