#ifndef nsReadableUtils_h__
#define nsReadableUtils_h__

// Functions over the runtime strings: encoding conversions, case mapping,
// searching, hashing and heap copies.
//
// Conversions between UTF-8 and UTF-16 never fail on bad input: every
// malformed UTF-8 sequence (a stray continuation byte, a truncated
// sequence, an overlong form, an encoded surrogate, a value above
// U+10FFFF, the bytes 0xC0, 0xC1 and 0xF5-0xFF) becomes one U+FFFD per
// maximal invalid subpart, and every lone surrogate in UTF-16 becomes
// U+FFFD (encoded as EF BF BD). The Append/Copy forms return false only
// when memory cannot be had; the destination is then unchanged.

#include "nsHashBytes.h"
#include "nsString.h"

// ---- Encoding conversions ---------------------------------------------
[[nodiscard]] bool AppendUTF8toUTF16(const nsACString_internal& aSource, nsAString_internal& aDest);
[[nodiscard]] bool AppendUTF8toUTF16(const char* aSource, nsAString_internal& aDest);
[[nodiscard]] bool AppendUTF16toUTF8(const nsAString_internal& aSource, nsACString_internal& aDest);
[[nodiscard]] bool AppendUTF16toUTF8(const PRUnichar* aSource, nsACString_internal& aDest);
[[nodiscard]] bool CopyUTF8toUTF16(const nsACString_internal& aSource, nsAString_internal& aDest);
[[nodiscard]] bool CopyUTF16toUTF8(const nsAString_internal& aSource, nsACString_internal& aDest);
// ASCII widening: each byte becomes one unit of the same value.
[[nodiscard]] bool AppendASCIItoUTF16(const nsACString_internal& aSource, nsAString_internal& aDest);
[[nodiscard]] bool AppendASCIItoUTF16(const char* aSource, nsAString_internal& aDest);
[[nodiscard]] bool CopyASCIItoUTF16(const nsACString_internal& aSource, nsAString_internal& aDest);
// Lossy narrowing: each unit keeps its low 8 bits.
[[nodiscard]] bool LossyAppendUTF16toASCII(const nsAString_internal& aSource, nsACString_internal& aDest);
[[nodiscard]] bool LossyCopyUTF16toASCII(const nsAString_internal& aSource, nsACString_internal& aDest);

// Number of UTF-16 units the UTF-8 text converts to, and the reverse.
uint32_t CalcUTF16LengthOfUTF8(const char* aSource, uint32_t aLength);
uint32_t CalcUTF8LengthOfUTF16(const PRUnichar* aSource, uint32_t aLength);
// Whether the bytes are well-formed UTF-8; whether every unit is below 0x80.
bool IsUTF8(const nsACString_internal& aString);
bool IsASCII(const nsACString_internal& aString);
bool IsASCII(const nsAString_internal& aString);

// Converting strings with inline storage: NS_ConvertUTF8toUTF16(s).get().
// A conversion that cannot get memory leaves the result void.
class NS_ConvertUTF8toUTF16 : public nsAutoString {
 public:
  explicit NS_ConvertUTF8toUTF16(const nsACString_internal& aSource);
  explicit NS_ConvertUTF8toUTF16(const char* aSource);
  NS_ConvertUTF8toUTF16(const char* aSource, uint32_t aLength);
};
class NS_ConvertUTF16toUTF8 : public nsCAutoString {
 public:
  explicit NS_ConvertUTF16toUTF8(const nsAString_internal& aSource);
  explicit NS_ConvertUTF16toUTF8(const PRUnichar* aSource);
  NS_ConvertUTF16toUTF8(const PRUnichar* aSource, uint32_t aLength);
};
class NS_ConvertASCIItoUTF16 : public nsAutoString {
 public:
  explicit NS_ConvertASCIItoUTF16(const nsACString_internal& aSource);
  explicit NS_ConvertASCIItoUTF16(const char* aSource);
  NS_ConvertASCIItoUTF16(const char* aSource, uint32_t aLength);
};
class NS_LossyConvertUTF16toASCII : public nsCAutoString {
 public:
  explicit NS_LossyConvertUTF16toASCII(const nsAString_internal& aSource);
  explicit NS_LossyConvertUTF16toASCII(const PRUnichar* aSource);
  NS_LossyConvertUTF16toASCII(const PRUnichar* aSource, uint32_t aLength);
};

// ---- Case mapping (ASCII letters only; other units unchanged) -----------
[[nodiscard]] bool ToLowerCase(nsACString_internal& aString);
[[nodiscard]] bool ToUpperCase(nsACString_internal& aString);
[[nodiscard]] bool ToLowerCase(nsAString_internal& aString);
[[nodiscard]] bool ToUpperCase(nsAString_internal& aString);
// aDest becomes the mapped copy of aSource.
[[nodiscard]] bool ToLowerCase(const nsACString_internal& aSource, nsACString_internal& aDest);
[[nodiscard]] bool ToUpperCase(const nsACString_internal& aSource, nsACString_internal& aDest);

// ---- Searching --------------------------------------------------------
// Looks for aPattern in [aStart, aEnd). When found: true, with aStart at the
// first unit of the first match and aEnd just behind it. When not found:
// false, with aStart set to aEnd. An empty pattern is found at aStart
// (aEnd then equals aStart).
bool FindInReadable(const nsACString_internal& aPattern, const char*& aStart, const char*& aEnd,
                    const nsCStringComparator& aComp = nsDefaultCStringComparator());
bool FindInReadable(const nsAString_internal& aPattern, const PRUnichar*& aStart,
                    const PRUnichar*& aEnd,
                    const nsStringComparator& aComp = nsDefaultStringComparator());
// Whether aPattern occurs anywhere in aSource.
bool FindInReadable(const nsACString_internal& aPattern, const nsACString_internal& aSource,
                    const nsCStringComparator& aComp = nsDefaultCStringComparator());
bool FindInReadable(const nsAString_internal& aPattern, const nsAString_internal& aSource,
                    const nsStringComparator& aComp = nsDefaultStringComparator());
// The same for the last match in the range.
bool RFindInReadable(const nsACString_internal& aPattern, const char*& aStart, const char*& aEnd,
                     const nsCStringComparator& aComp = nsDefaultCStringComparator());
bool RFindInReadable(const nsAString_internal& aPattern, const PRUnichar*& aStart,
                     const PRUnichar*& aEnd,
                     const nsStringComparator& aComp = nsDefaultStringComparator());
// Looks for aChar in [aSearchStart, aSearchEnd). When found: true, with
// aSearchStart at it; otherwise false, with aSearchStart set to aSearchEnd.
bool FindCharInReadable(char aChar, const char*& aSearchStart, const char* aSearchEnd);
bool FindCharInReadable(PRUnichar aChar, const PRUnichar*& aSearchStart, const PRUnichar* aSearchEnd);
// Number of occurrences of aChar.
uint32_t CountCharInReadable(const nsACString_internal& aStr, char aChar);
uint32_t CountCharInReadable(const nsAString_internal& aStr, PRUnichar aChar);

bool StringBeginsWith(const nsACString_internal& aSource, const nsACString_internal& aPrefix,
                      const nsCStringComparator& aComp = nsDefaultCStringComparator());
bool StringEndsWith(const nsACString_internal& aSource, const nsACString_internal& aSuffix,
                    const nsCStringComparator& aComp = nsDefaultCStringComparator());
bool StringBeginsWith(const nsAString_internal& aSource, const nsAString_internal& aPrefix,
                      const nsStringComparator& aComp = nsDefaultStringComparator());
bool StringEndsWith(const nsAString_internal& aSource, const nsAString_internal& aSuffix,
                    const nsStringComparator& aComp = nsDefaultStringComparator());

// ---- Hashing ----------------------------------------------------------
// A 32-bit hash of the text's bytes (NS_HashBytes, nsHashBytes.h): 8-bit
// texts hash their bytes, 16-bit texts the bytes of their units as they
// lie in memory (so the same letters hash differently in the two widths).
// Deterministic across runs and builds; the C-string forms hash up to the
// terminator and give the same value as the string forms for the same
// text; null hashes as empty. The string forms are inline for hash tables.
inline PRUint32 HashString(const nsACString_internal& aStr) {
  return NS_HashBytes(aStr.BeginReading(), aStr.Length());
}
inline PRUint32 HashString(const nsAString_internal& aStr) {
  return NS_HashBytes(aStr.BeginReading(), size_t(aStr.Length()) * sizeof(PRUnichar));
}
PRUint32 HashString(const char* aStr);
PRUint32 HashString(const PRUnichar* aStr);

// ---- Heap copies (NS_Alloc'd, NUL-terminated; free with NS_Free) ---------
// Null when memory cannot be had.
[[nodiscard]] char* ToNewCString(const nsACString_internal& aSource);
// Lossy: each unit keeps its low 8 bits.
[[nodiscard]] char* ToNewCString(const nsAString_internal& aSource);
[[nodiscard]] char* ToNewUTF8String(const nsAString_internal& aSource, uint32_t* aUTF8Count = nullptr);
[[nodiscard]] PRUnichar* ToNewUnicode(const nsAString_internal& aSource);
[[nodiscard]] PRUnichar* ToNewUnicode(const nsACString_internal& aSource);  // ASCII widening
[[nodiscard]] PRUnichar* UTF8ToNewUnicode(const nsACString_internal& aSource, uint32_t* aUTF16Count = nullptr);

// ---- Shared empty strings --------------------------------------------
const nsString& EmptyString();
const nsCString& EmptyCString();

#endif  // nsReadableUtils_h__
