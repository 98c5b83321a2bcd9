// Percent-decoding of URL text (see nsEscape.h for the exact rules).

#include "nsEscape.h"

#include <stdint.h>
#include <string.h>

#include "nsAsciiClasses.h"

namespace {

using orvex::HexValue;

// Whether a decodable triple starts at aPos of the aLength bytes.
bool TripleAt(const char* aStr, size_t aPos, size_t aLength) {
  return aStr[aPos] == '%' && aLength - aPos > 2 && HexValue(aStr[aPos + 1]) >= 0 &&
         HexValue(aStr[aPos + 2]) >= 0;
}

// Decodes the aLength bytes into aOut (room for aLength bytes); returns
// the decoded length. Decoded bytes are written behind the read position,
// so aOut may be aStr itself.
size_t Decode(const char* aStr, size_t aLength, char* aOut) {
  size_t out = 0;
  for (size_t i = 0; i < aLength;) {
    if (TripleAt(aStr, i, aLength)) {
      aOut[out++] = char(HexValue(aStr[i + 1]) << 4 | HexValue(aStr[i + 2]));
      i += 3;
    } else {
      aOut[out++] = aStr[i++];
    }
  }
  return out;
}

}  // namespace

bool NS_UnescapeURL(const char* aStr, PRInt32 aLen, PRUint32 aFlags, nsACString_internal& aResult) {
  if (!aStr) return false;
  size_t length = aLen < 0 ? strlen(aStr) : size_t(aLen);

  size_t triples = 0;
  for (size_t i = 0; i < length;) {
    if (TripleAt(aStr, i, length)) {
      ++triples;
      i += 3;
    } else {
      ++i;
    }
  }
  if (triples == 0) {
    if (!(aFlags & esc_AlwaysCopy) || length == 0) return false;
    if (length > nsACString_internal::kMaxLength) return false;
    return aResult.Append(aStr, uint32_t(length));
  }

  // The text may lie inside aResult, whose buffer can move when it grows:
  // decode into a copy first in that case.
  uintptr_t textBegin = reinterpret_cast<uintptr_t>(aStr);
  uintptr_t resultBegin = reinterpret_cast<uintptr_t>(aResult.BeginReading());
  uintptr_t resultEnd = reinterpret_cast<uintptr_t>(aResult.EndReading()) + 1;
  if (textBegin < resultEnd && textBegin + length > resultBegin) {
    nsCString decoded;
    if (!NS_UnescapeURL(aStr, aLen, 0, decoded)) return false;
    return aResult.Append(decoded);
  }

  size_t decodedLength = length - 2 * triples;
  uint32_t old = aResult.Length();
  if (decodedLength > nsACString_internal::kMaxLength - old) return false;
  if (!aResult.SetLength(old + uint32_t(decodedLength))) return false;
  Decode(aStr, length, aResult.BeginWriting() + old);
  return true;
}

const nsACString_internal& NS_UnescapeURL(const nsACString_internal& aStr, PRUint32 aFlags,
                                          nsACString_internal& aResult) {
  if (NS_UnescapeURL(aStr.BeginReading(), PRInt32(aStr.Length()), aFlags, aResult)) return aResult;
  return aStr;
}

PRInt32 NS_UnescapeURL(char* aStr) {
  if (!aStr) return 0;
  size_t length = Decode(aStr, strlen(aStr), aStr);
  aStr[length] = 0;
  return PRInt32(length);
}
