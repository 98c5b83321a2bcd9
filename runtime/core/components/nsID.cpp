// Text form of 128-bit identifiers.

#include "nsID.h"

#include <cstdio>

#include "nsAsciiClasses.h"

namespace {

using orvex::HexValue;

// Reads exactly `digits` hex digits at *text and advances past them.
bool ReadHex(const char*& text, int digits, PRUint32& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[i]);
    // The terminating NUL is no hex digit either, so a short text fails here before anything past
    // its end is read.
    if (v < 0) return false;
    // For "1f" the value goes from 1 to 1 * 16 + 15 = 31; eight digits just fill 32 bits.
    value = (value << 4) | static_cast<PRUint32>(v);
  }
  text += digits;
  return true;
}

bool Expect(const char*& text, char c) {
  if (*text != c) return false;
  ++text;
  return true;
}

}  // namespace

// Fills a local id and assigns it only after the whole text matched, so a failed parse leaves this
// object unchanged. Braces are optional but must come as a pair.
bool nsID::Parse(const char* text) {
  if (!text) return false;
  bool braced = *text == '{';
  if (braced) ++text;
  nsID id;
  PRUint32 v;
  if (!ReadHex(text, 8, v)) return false;
  id.m0 = v;
  if (!Expect(text, '-') || !ReadHex(text, 4, v)) return false;
  id.m1 = static_cast<PRUint16>(v);
  if (!Expect(text, '-') || !ReadHex(text, 4, v)) return false;
  id.m2 = static_cast<PRUint16>(v);
  if (!Expect(text, '-')) return false;
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && !Expect(text, '-')) return false;
    if (!ReadHex(text, 2, v)) return false;
    id.m3[i] = static_cast<PRUint8>(v);
  }
  if (braced && !Expect(text, '}')) return false;
  if (*text != '\0') return false;
  *this = id;
  return true;
}

// 32 digits, four dashes, two braces and the NUL fill the 39 bytes exactly.
void nsID::ToProvidedString(char (&buffer)[39]) const {
  std::snprintf(buffer, sizeof(buffer),
                "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", m0,
                static_cast<unsigned>(m1), static_cast<unsigned>(m2), m3[0], m3[1], m3[2],
                m3[3], m3[4], m3[5], m3[6], m3[7]);
}
