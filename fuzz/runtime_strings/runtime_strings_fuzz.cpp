// Feeds arbitrary bytes to the UTF conversions and NS_UnescapeURL and
// checks the properties that hold for every input:
// - UTF-8 -> UTF-16 -> UTF-8 gives well-formed UTF-8, and a second round
//   trip changes nothing;
// - the bytes read as UTF-16 units convert to well-formed UTF-8;
// - percent-decoding never grows the text, "always copy" appends exactly
//   the input when nothing decodes, and the in-place form agrees with the
//   appending one.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "nsEscape.h"
#include "nsString.h"

namespace {

void Check(bool aCondition) {
  if (!aCondition) abort();
}

void FuzzUTF(const char* aData, uint32_t aSize) {
  nsDependentCSubstring input(aData, aSize);
  nsString wide;
  Check(AppendUTF8toUTF16(input, wide));
  Check(wide.Length() == CalcUTF16LengthOfUTF8(aData, aSize));
  nsCString narrow;
  Check(AppendUTF16toUTF8(wide, narrow));
  Check(IsUTF8(narrow));
  Check(IsUTF8(input) == narrow.Equals(input));
  nsString wideAgain;
  Check(CopyUTF8toUTF16(narrow, wideAgain));
  Check(wideAgain.Equals(wide));

  // The same bytes as UTF-16 units (lone surrogates likely).
  uint32_t units = aSize / 2;
  PRUnichar* buffer = static_cast<PRUnichar*>(malloc((units + 1) * sizeof(PRUnichar)));
  Check(buffer != nullptr);
  memcpy(buffer, aData, units * sizeof(PRUnichar));
  buffer[units] = 0;
  nsCString fromUnits;
  Check(AppendUTF16toUTF8(nsDependentSubstring(buffer, units), fromUnits));
  Check(IsUTF8(fromUnits));
  Check(fromUnits.Length() == CalcUTF8LengthOfUTF16(buffer, units));
  free(buffer);
}

void FuzzUnescape(const char* aData, uint32_t aSize) {
  nsCString decoded;
  bool didDecode = NS_UnescapeURL(aData, PRInt32(aSize), 0, decoded);
  Check(didDecode ? decoded.Length() < aSize : decoded.IsEmpty());
  nsCString copied;
  bool didCopy = NS_UnescapeURL(aData, PRInt32(aSize), esc_AlwaysCopy, copied);
  Check(didCopy == (aSize > 0));
  if (didDecode) {
    Check(copied.Equals(decoded));
  } else {
    Check(copied.Equals(nsDependentCSubstring(aData, aSize)));
  }

  // The in-place form over the text up to its first NUL.
  size_t textLength = strnlen(aData, aSize);
  char* text = static_cast<char*>(malloc(textLength + 1));
  Check(text != nullptr);
  memcpy(text, aData, textLength);
  text[textLength] = 0;
  nsCString expected;
  if (!NS_UnescapeURL(text, PRInt32(textLength), esc_AlwaysCopy, expected)) expected.Truncate();
  PRInt32 n = NS_UnescapeURL(text);
  Check(nsDependentCSubstring(text, uint32_t(n)).Equals(expected));
  free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize > 1 << 16) return 0;
  const char* data = reinterpret_cast<const char*>(aData);
  FuzzUTF(data, uint32_t(aSize));
  FuzzUnescape(data, uint32_t(aSize));
  return 0;
}
