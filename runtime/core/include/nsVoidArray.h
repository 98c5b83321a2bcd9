#ifndef nsVoidArray_h__
#define nsVoidArray_h__

// nsCStringArray: an ordered list of owned 8-bit strings.
// Indexes are PRInt32 as its callers use them; out-of-range indexes give
// null (CStringAt, operator[]) or false, never a fault. Operations that add
// return false when memory cannot be had, with the array unchanged.
// Not copyable.

#include "nsString.h"
#include "nsTArray.h"

class nsCStringArray {
 public:
  nsCStringArray() = default;
  ~nsCStringArray() = default;
  nsCStringArray(const nsCStringArray&) = delete;
  nsCStringArray& operator=(const nsCStringArray&) = delete;

  PRInt32 Count() const { return PRInt32(mStrings.Length()); }
  // The string at aIndex, or null when aIndex is out of range. The pointer
  // is valid until the array changes.
  nsCString* CStringAt(PRInt32 aIndex) const;
  nsCString* operator[](PRInt32 aIndex) const { return CStringAt(aIndex); }
  // Copies the string at aIndex into aResult (emptied when out of range);
  // false, with aResult unchanged, when memory cannot be had.
  [[nodiscard]] bool CStringAt(PRInt32 aIndex, nsACString_internal& aResult) const;

  [[nodiscard]] bool AppendCString(const nsACString_internal& aString);
  [[nodiscard]] bool InsertCStringAt(const nsACString_internal& aString, PRInt32 aIndex);
  [[nodiscard]] bool RemoveCStringAt(PRInt32 aIndex);
  // Index of the first string equal to aString, or -1.
  PRInt32 IndexOf(const nsACString_internal& aString) const;
  void Clear() { mStrings.Clear(); }

  // Appends the tokens of the NUL-terminated aData: the runs of bytes
  // between any of the bytes of the NUL-terminated aDelims. Empty tokens
  // (delimiters in a row, at the start or at the end) are skipped, so
  // "..a..b." gives "a" and "b". A null aData adds nothing and succeeds; a
  // null or empty aDelims adds aData whole (when not empty). False when
  // memory runs out, with the tokens added so far removed again.
  [[nodiscard]] bool ParseString(const char* aData, const char* aDelims);

 private:
  nsTArray<nsCString> mStrings;
};

#endif  // nsVoidArray_h__
