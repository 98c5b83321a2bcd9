// Conversions between UTF-8, UTF-16 and ASCII, and the converting string
// classes. Each conversion measures its output first and grows the
// destination once, so a failure leaves the destination unchanged.

#include <string.h>

#include "nsReadableUtils.h"
#include "nsUTF8Utils.h"

using nsUTF8Utils::DecodeUTF16;
using nsUTF8Utils::DecodeUTF8;

namespace {

// The UTF conversions run a decoder twice over the source, first with a callback that adds up the
// output length, then with one that encodes into the space GrowBy has opened. Both passes must see
// the same source, or the second would not fill that space exactly. The Append functions add to
// the destination, while the UTF and lossy Copy functions build a local string and assign it at
// the end. The converting classes append to themselves in the constructor and become void on
// failure, which callers can test for.
const unsigned char* Bytes(const char* aText) { return reinterpret_cast<const unsigned char*>(aText); }

// Code points above 0xFFFF take a surrogate pair. The five bytes of 'a' and U+1F600 give 1 + 2 = 3
// units.
size_t UTF16LengthOf(const char* aSrc, size_t aLength) {
  size_t n = 0;
  DecodeUTF8(Bytes(aSrc), aLength, [&n](uint32_t cp) { n += cp > 0xFFFF ? 2 : 1; });
  return n;
}

size_t UTF8LengthOf(const PRUnichar* aSrc, size_t aLength) {
  size_t n = 0;
  DecodeUTF16(aSrc, aLength, [&n](uint32_t cp) { n += nsUTF8Utils::UTF8Length(cp); });
  return n;
}

// Grows aDest by aExtra units and returns where they start, or null.
template <typename CharT>
CharT* GrowBy(nsTAString_internal<CharT>& aDest, size_t aExtra) {
  uint32_t old = aDest.Length();
  // Subtracting instead of adding keeps the test from wrapping, given that old is at most
  // kMaxLength.
  if (aExtra > nsTAString_internal<CharT>::kMaxLength - old) return nullptr;
  if (!aDest.SetLength(old + uint32_t(aExtra))) return nullptr;
  // Fetched after SetLength, which may have moved the text. The caller must fill all aExtra units,
  // which are zero until then.
  return aDest.BeginWriting() + old;
}

}  // namespace

bool AppendUTF8toUTF16(const nsACString_internal& aSource, nsAString_internal& aDest) {
  size_t n = UTF16LengthOf(aSource.BeginReading(), aSource.Length());
  // With nothing to add, aDest is not touched at all, so a void string stays void.
  if (n == 0) return true;
  PRUnichar* out = GrowBy(aDest, n);
  if (!out) return false;
  // Each call stores the next free position back into out, which ends n units after its start.
  DecodeUTF8(Bytes(aSource.BeginReading()), aSource.Length(),
             [&out](uint32_t cp) { out = nsUTF8Utils::EncodeUTF16(cp, out); });
  return true;
}

// Null counts as empty text: success, with nothing appended.
bool AppendUTF8toUTF16(const char* aSource, nsAString_internal& aDest) {
  if (!aSource) return true;
  return AppendUTF8toUTF16(nsDependentCString(aSource), aDest);
}

bool AppendUTF16toUTF8(const nsAString_internal& aSource, nsACString_internal& aDest) {
  size_t n = UTF8LengthOf(aSource.BeginReading(), aSource.Length());
  if (n == 0) return true;
  char* out = GrowBy(aDest, n);
  if (!out) return false;
  DecodeUTF16(aSource.BeginReading(), aSource.Length(),
              [&out](uint32_t cp) { out = nsUTF8Utils::EncodeUTF8(cp, out); });
  return true;
}

bool AppendUTF16toUTF8(const PRUnichar* aSource, nsACString_internal& aDest) {
  if (!aSource) return true;
  return AppendUTF16toUTF8(nsDependentString(aSource), aDest);
}

// An empty source still empties aDest, because the assignment runs even when the append had
// nothing to do.
bool CopyUTF8toUTF16(const nsACString_internal& aSource, nsAString_internal& aDest) {
  nsString result;
  if (!AppendUTF8toUTF16(aSource, result)) return false;
  return aDest.Assign(result);
}

bool CopyUTF16toUTF8(const nsAString_internal& aSource, nsACString_internal& aDest) {
  nsCString result;
  if (!AppendUTF16toUTF8(aSource, result)) return false;
  return aDest.Assign(result);
}

// No decoding takes place: each byte becomes one unit of the same value, so 0xE9 turns into
// 0x00E9.
bool AppendASCIItoUTF16(const nsACString_internal& aSource, nsAString_internal& aDest) {
  return aDest.AppendASCII(aSource.BeginReading(), aSource.Length());
}

bool AppendASCIItoUTF16(const char* aSource, nsAString_internal& aDest) {
  if (!aSource) return true;
  return aDest.AppendASCII(aSource);
}

bool CopyASCIItoUTF16(const nsACString_internal& aSource, nsAString_internal& aDest) {
  return aDest.AssignASCII(aSource.BeginReading(), aSource.Length());
}

// One byte per unit, so the source length is already the output length. The high byte is dropped:
// 0x20AC becomes 0xAC.
bool LossyAppendUTF16toASCII(const nsAString_internal& aSource, nsACString_internal& aDest) {
  size_t n = aSource.Length();
  if (n == 0) return true;
  char* out = GrowBy(aDest, n);
  if (!out) return false;
  const PRUnichar* in = aSource.BeginReading();
  for (size_t i = 0; i < n; ++i) out[i] = char(in[i] & 0xFF);
  return true;
}

bool LossyCopyUTF16toASCII(const nsAString_internal& aSource, nsACString_internal& aDest) {
  nsCString result;
  if (!LossyAppendUTF16toASCII(aSource, result)) return false;
  return aDest.Assign(result);
}

uint32_t CalcUTF16LengthOfUTF8(const char* aSource, uint32_t aLength) {
  return aSource ? uint32_t(UTF16LengthOf(aSource, aLength)) : 0;
}

uint32_t CalcUTF8LengthOfUTF16(const PRUnichar* aSource, uint32_t aLength) {
  size_t n = aSource ? UTF8LengthOf(aSource, aLength) : 0;
  // UTF-8 can need three bytes for one 16-bit unit, so the total may not fit the return type; it
  // is then capped at UINT32_MAX instead of wrapping to a small number.
  return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

// The code points are thrown away; the decoder's return value is the answer, and it must be 0.
bool IsUTF8(const nsACString_internal& aString) {
  return DecodeUTF8(Bytes(aString.BeginReading()), aString.Length(), [](uint32_t) {}) == 0;
}

bool IsASCII(const nsACString_internal& aString) {
  const char* p = aString.BeginReading();
  for (uint32_t i = 0; i < aString.Length(); ++i) {
    // A signed char would be negative from 0x80 up and slip through the comparison, hence the
    // cast.
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

bool IsASCII(const nsAString_internal& aString) {
  const PRUnichar* p = aString.BeginReading();
  for (uint32_t i = 0; i < aString.Length(); ++i) {
    if (p[i] >= 0x80) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Converting strings

NS_ConvertUTF8toUTF16::NS_ConvertUTF8toUTF16(const nsACString_internal& aSource) {
  if (!AppendUTF8toUTF16(aSource, *this)) SetIsVoid(true);
}
NS_ConvertUTF8toUTF16::NS_ConvertUTF8toUTF16(const char* aSource) {
  if (!AppendUTF8toUTF16(aSource, *this)) SetIsVoid(true);
}
// Null gives an empty string that is not void, so the void state keeps its meaning of a failed
// conversion.
NS_ConvertUTF8toUTF16::NS_ConvertUTF8toUTF16(const char* aSource, uint32_t aLength) {
  if (aSource && !AppendUTF8toUTF16(nsDependentCSubstring(aSource, aLength), *this)) SetIsVoid(true);
}

NS_ConvertUTF16toUTF8::NS_ConvertUTF16toUTF8(const nsAString_internal& aSource) {
  if (!AppendUTF16toUTF8(aSource, *this)) SetIsVoid(true);
}
NS_ConvertUTF16toUTF8::NS_ConvertUTF16toUTF8(const PRUnichar* aSource) {
  if (!AppendUTF16toUTF8(aSource, *this)) SetIsVoid(true);
}
NS_ConvertUTF16toUTF8::NS_ConvertUTF16toUTF8(const PRUnichar* aSource, uint32_t aLength) {
  if (aSource && !AppendUTF16toUTF8(nsDependentSubstring(aSource, aLength), *this)) SetIsVoid(true);
}

NS_ConvertASCIItoUTF16::NS_ConvertASCIItoUTF16(const nsACString_internal& aSource) {
  if (!AppendASCIItoUTF16(aSource, *this)) SetIsVoid(true);
}
NS_ConvertASCIItoUTF16::NS_ConvertASCIItoUTF16(const char* aSource) {
  if (!AppendASCIItoUTF16(aSource, *this)) SetIsVoid(true);
}
NS_ConvertASCIItoUTF16::NS_ConvertASCIItoUTF16(const char* aSource, uint32_t aLength) {
  if (aSource && !AppendASCII(aSource, aLength)) SetIsVoid(true);
}

NS_LossyConvertUTF16toASCII::NS_LossyConvertUTF16toASCII(const nsAString_internal& aSource) {
  if (!LossyAppendUTF16toASCII(aSource, *this)) SetIsVoid(true);
}
NS_LossyConvertUTF16toASCII::NS_LossyConvertUTF16toASCII(const PRUnichar* aSource) {
  // Null is caught before the wrapper is built and leaves the string empty.
  if (aSource && !LossyAppendUTF16toASCII(nsDependentString(aSource), *this)) SetIsVoid(true);
}
NS_LossyConvertUTF16toASCII::NS_LossyConvertUTF16toASCII(const PRUnichar* aSource, uint32_t aLength) {
  if (aSource && !LossyAppendUTF16toASCII(nsDependentSubstring(aSource, aLength), *this)) SetIsVoid(true);
}
