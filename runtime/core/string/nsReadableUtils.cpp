// Case mapping, searching, hashing, heap copies and the shared empty
// strings.

#include "nsReadableUtils.h"

#include <string.h>

#include <type_traits>

#include "nsUTF8Utils.h"

namespace {

// Works in two passes: a read-only scan finds the first letter that needs changing, and only then
// is a writable buffer requested. The range test covers ASCII letters alone, so every other unit,
// including bytes from 0x80 up, stays as it is. Returns false only when no writable buffer can be
// had, and then no unit has been changed.
template <typename CharT>
bool MapCase(nsTAString_internal<CharT>& aString, bool aToLower) {
  const CharT from = aToLower ? CharT('A') : CharT('a');
  const CharT to = aToLower ? CharT('Z') : CharT('z');
  const CharT* p = aString.BeginReading();
  uint32_t length = aString.Length();
  uint32_t first = 0;
  while (first < length && !(p[first] >= from && p[first] <= to)) ++first;
  if (first == length) return true;  // nothing to change: no copy of a view
  // p must not be used after this call, since the writable buffer may be a different one. The loop
  // therefore reads and writes through w, and can start at first because the units before it need
  // no change.
  CharT* w = aString.BeginWriting();
  if (!w) return false;
  for (uint32_t i = first; i < length; ++i) {
    // The two cases of an ASCII letter lie 0x20 apart: 'A' (0x41) becomes 'a' (0x61), and the
    // reverse.
    if (w[i] >= from && w[i] <= to) w[i] = CharT(aToLower ? w[i] + 0x20 : w[i] - 0x20);
  }
  return true;
}

// Looks for aPattern in [aStart, aEnd), first occurrence or last. Found:
// the range becomes the occurrence. Not found: aStart is moved to aEnd.
template <typename CharT>
bool FindPattern(const nsTAString_internal<CharT>& aPattern, const CharT*& aStart, const CharT*& aEnd,
                 const nsTStringComparator<CharT>& aComp, bool aLast) {
  uint32_t patLength = aPattern.Length();
  const CharT* pat = aPattern.BeginReading();
  // The order test comes first because a reversed range would turn into a huge size_t. A range
  // shorter than the pattern has no candidates and goes straight to the not-found exit.
  if (aEnd >= aStart && size_t(aEnd - aStart) >= patLength) {
    // Counts the start positions where the whole pattern still fits. For "ab" in "abab" that is 4
    // - 2 + 1 = 3, offsets 0 to 2; a forward search stops at offset 0, a backward one at offset 2.
    const size_t candidates = size_t(aEnd - aStart) - patLength + 1;
    for (size_t i = 0; i < candidates; ++i) {
      const CharT* p = aStart + (aLast ? candidates - 1 - i : i);
      // An empty pattern matches the first candidate tried, giving an empty range at aStart going
      // forward or at aEnd going backward. Testing it first also keeps pat[0] from being read when
      // there is no unit. The one-unit comparison rejects most positions cheaply before the full
      // one.
      if (patLength == 0 || (aComp(p[0], pat[0]) == 0 && aComp(p, pat, patLength) == 0)) {
        aStart = p;
        aEnd = p + patLength;
        return true;
      }
    }
  }
  // The range is now empty, so a caller looping until start meets end will stop.
  aStart = aEnd;
  return false;
}

template <typename CharT>
bool FindForward(const nsTAString_internal<CharT>& aPattern, const CharT*& aStart, const CharT*& aEnd,
                 const nsTStringComparator<CharT>& aComp) {
  return FindPattern(aPattern, aStart, aEnd, aComp, false);
}

template <typename CharT>
bool FindBackward(const nsTAString_internal<CharT>& aPattern, const CharT*& aStart, const CharT*& aEnd,
                  const nsTStringComparator<CharT>& aComp) {
  return FindPattern(aPattern, aStart, aEnd, aComp, true);
}

// The length test must come first: it keeps the comparator from reading past the end of a source
// shorter than the prefix.
template <typename CharT>
bool BeginsWith(const nsTAString_internal<CharT>& aSource, const nsTAString_internal<CharT>& aPrefix,
                const nsTStringComparator<CharT>& aComp) {
  uint32_t n = aPrefix.Length();
  return n <= aSource.Length() && aComp(aSource.BeginReading(), aPrefix.BeginReading(), n) == 0;
}

template <typename CharT>
bool EndsWith(const nsTAString_internal<CharT>& aSource, const nsTAString_internal<CharT>& aSuffix,
              const nsTStringComparator<CharT>& aComp) {
  uint32_t n = aSuffix.Length();
  // Short-circuiting keeps EndReading() - n inside the source. With "abc" and a suffix of length
  // 2, the comparison starts at offset 1.
  return n <= aSource.Length() &&
         aComp(aSource.EndReading() - n, aSuffix.BeginReading(), n) == 0;
}

// Returns a NUL-terminated block from NS_Alloc that the caller owns and releases with NS_Free, or
// null when memory runs out. The length decides how much is copied, so embedded NULs are kept.
template <typename CharT>
CharT* HeapCopy(const CharT* aText, uint32_t aLength) {
  // Widening before adding one keeps the sum out of 32-bit arithmetic, where the largest length
  // would wrap to 0.
  CharT* copy = static_cast<CharT*>(NS_Alloc((size_t(aLength) + 1) * sizeof(CharT)));
  if (!copy) return nullptr;
  if (aLength) memcpy(copy, aText, size_t(aLength) * sizeof(CharT));
  copy[aLength] = 0;
  return copy;
}

}  // namespace

// ---- Case mapping ---------------------------------------------------------

bool ToLowerCase(nsACString_internal& aString) { return MapCase(aString, true); }
bool ToUpperCase(nsACString_internal& aString) { return MapCase(aString, false); }
bool ToLowerCase(nsAString_internal& aString) { return MapCase(aString, true); }
bool ToUpperCase(nsAString_internal& aString) { return MapCase(aString, false); }

// Maps a private copy and assigns it at the end, so aSource is never altered and may be the same
// string as aDest. A void copy or a failed mapping returns false before aDest is touched.
bool ToLowerCase(const nsACString_internal& aSource, nsACString_internal& aDest) {
  nsCString copy(aSource);
  if (copy.IsVoid() || !MapCase(copy, true)) return false;
  return aDest.Assign(copy);
}

bool ToUpperCase(const nsACString_internal& aSource, nsACString_internal& aDest) {
  nsCString copy(aSource);
  if (copy.IsVoid() || !MapCase(copy, false)) return false;
  return aDest.Assign(copy);
}

// ---- Searching ------------------------------------------------------------

bool FindInReadable(const nsACString_internal& aPattern, const char*& aStart, const char*& aEnd,
                    const nsCStringComparator& aComp) {
  return FindForward(aPattern, aStart, aEnd, aComp);
}

bool FindInReadable(const nsAString_internal& aPattern, const PRUnichar*& aStart, const PRUnichar*& aEnd,
                    const nsStringComparator& aComp) {
  return FindForward(aPattern, aStart, aEnd, aComp);
}

// The search moves local pointers only, so the caller learns whether the pattern occurs but not
// where.
bool FindInReadable(const nsACString_internal& aPattern, const nsACString_internal& aSource,
                    const nsCStringComparator& aComp) {
  const char* start = aSource.BeginReading();
  const char* end = aSource.EndReading();
  return FindForward(aPattern, start, end, aComp);
}

bool FindInReadable(const nsAString_internal& aPattern, const nsAString_internal& aSource,
                    const nsStringComparator& aComp) {
  const PRUnichar* start = aSource.BeginReading();
  const PRUnichar* end = aSource.EndReading();
  return FindForward(aPattern, start, end, aComp);
}

// On a hit both ends are narrowed to the last occurrence. To look for an earlier one, the caller
// must restore its own start and use the hit's start as the new end.
bool RFindInReadable(const nsACString_internal& aPattern, const char*& aStart, const char*& aEnd,
                     const nsCStringComparator& aComp) {
  return FindBackward(aPattern, aStart, aEnd, aComp);
}

bool RFindInReadable(const nsAString_internal& aPattern, const PRUnichar*& aStart, const PRUnichar*& aEnd,
                     const nsStringComparator& aComp) {
  return FindBackward(aPattern, aStart, aEnd, aComp);
}

// Only aSearchStart moves: to the hit, or to aSearchEnd when there is none. An empty or reversed
// range skips memchr, whose length argument would otherwise be zero or huge.
bool FindCharInReadable(char aChar, const char*& aSearchStart, const char* aSearchEnd) {
  if (aSearchStart < aSearchEnd) {
    const void* hit = memchr(aSearchStart, aChar, size_t(aSearchEnd - aSearchStart));
    if (hit) {
      aSearchStart = static_cast<const char*>(hit);
      return true;
    }
  }
  aSearchStart = aSearchEnd;
  return false;
}

// Compares single 16-bit units, so a character stored as a surrogate pair cannot be searched for
// with this.
bool FindCharInReadable(PRUnichar aChar, const PRUnichar*& aSearchStart, const PRUnichar* aSearchEnd) {
  for (const PRUnichar* p = aSearchStart; p < aSearchEnd; ++p) {
    if (*p == aChar) {
      aSearchStart = p;
      return true;
    }
  }
  aSearchStart = aSearchEnd;
  return false;
}

uint32_t CountCharInReadable(const nsACString_internal& aStr, char aChar) { return aStr.CountChar(aChar); }
uint32_t CountCharInReadable(const nsAString_internal& aStr, PRUnichar aChar) { return aStr.CountChar(aChar); }

bool StringBeginsWith(const nsACString_internal& aSource, const nsACString_internal& aPrefix,
                      const nsCStringComparator& aComp) {
  return BeginsWith(aSource, aPrefix, aComp);
}
bool StringEndsWith(const nsACString_internal& aSource, const nsACString_internal& aSuffix,
                    const nsCStringComparator& aComp) {
  return EndsWith(aSource, aSuffix, aComp);
}
bool StringBeginsWith(const nsAString_internal& aSource, const nsAString_internal& aPrefix,
                      const nsStringComparator& aComp) {
  return BeginsWith(aSource, aPrefix, aComp);
}
bool StringEndsWith(const nsAString_internal& aSource, const nsAString_internal& aSuffix,
                    const nsStringComparator& aComp) {
  return EndsWith(aSource, aSuffix, aComp);
}

// ---- Hashing --------------------------------------------------------------

PRUint32 HashString(const char* aStr) { return aStr ? NS_HashBytes(aStr, strlen(aStr)) : NS_HashBytes("", 0); }
// Null hashes like the empty string. The length is doubled into bytes because the hash runs over
// raw memory, so the same ASCII text in 8-bit and 16-bit form feeds it different input.
PRUint32 HashString(const PRUnichar* aStr) {
  if (!aStr) return NS_HashBytes("", 0);
  size_t length = 0;
  while (aStr[length]) ++length;
  return NS_HashBytes(aStr, length * sizeof(PRUnichar));
}

// ---- Heap copies ----------------------------------------------------------

char* ToNewCString(const nsACString_internal& aSource) {
  return HeapCopy(aSource.BeginReading(), aSource.Length());
}

// Keeps only the low byte of each unit, so text above U+00FF is lost: U+0141 comes out as 0x41,
// 'A'. Use ToNewUTF8String when such text must survive.
char* ToNewCString(const nsAString_internal& aSource) {
  uint32_t n = aSource.Length();
  char* copy = static_cast<char*>(NS_Alloc(size_t(n) + 1));
  if (!copy) return nullptr;
  const PRUnichar* in = aSource.BeginReading();
  for (uint32_t i = 0; i < n; ++i) copy[i] = char(in[i] & 0xFF);
  copy[n] = 0;
  return copy;
}

// Converts into a temporary string first, because the UTF-8 length is not known beforehand, then
// copies that to the heap. The count excludes the terminator and is stored before the heap copy,
// so a null result does not mean it was left alone.
char* ToNewUTF8String(const nsAString_internal& aSource, uint32_t* aUTF8Count) {
  nsCString utf8;
  if (!AppendUTF16toUTF8(aSource, utf8)) return nullptr;
  if (aUTF8Count) *aUTF8Count = utf8.Length();
  return HeapCopy(utf8.BeginReading(), utf8.Length());
}

PRUnichar* ToNewUnicode(const nsAString_internal& aSource) {
  return HeapCopy(aSource.BeginReading(), aSource.Length());
}

PRUnichar* ToNewUnicode(const nsACString_internal& aSource) {
  uint32_t n = aSource.Length();
  PRUnichar* copy = static_cast<PRUnichar*>(NS_Alloc((size_t(n) + 1) * sizeof(PRUnichar)));
  if (!copy) return nullptr;
  const char* in = aSource.BeginReading();
  // Going through unsigned char avoids sign extension: byte 0xE9 must become U+00E9, not U+FFE9,
  // where char is signed.
  for (uint32_t i = 0; i < n; ++i) copy[i] = static_cast<unsigned char>(in[i]);
  copy[n] = 0;
  return copy;
}

// Decodes the bytes as UTF-8, unlike ToNewUnicode, which widens each byte to one unit. The count
// is in 16-bit units without the terminator, so a character beyond U+FFFF counts as two.
PRUnichar* UTF8ToNewUnicode(const nsACString_internal& aSource, uint32_t* aUTF16Count) {
  nsString utf16;
  if (!AppendUTF8toUTF16(aSource, utf16)) return nullptr;
  if (aUTF16Count) *aUTF16Count = utf16.Length();
  return HeapCopy(utf16.BeginReading(), utf16.Length());
}

// ---- Shared empty strings ---------------------------------------------

const nsString& EmptyString() {
  // Built on the first call, with initialization that the language makes thread-safe, and shared
  // by all callers, who get a const reference and must not free it.
  static const nsString sEmpty;
  return sEmpty;
}

const nsCString& EmptyCString() {
  static const nsCString sEmpty;
  return sEmpty;
}
