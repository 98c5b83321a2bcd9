#ifndef nsTAString_h__
#define nsTAString_h__

// nsTAString_internal<CharT>: the base of every runtime string, over 8-bit
// (char) or 16-bit (PRUnichar) code units. nsACString_internal and
// nsAString_internal are its two instances (nsStringFwd.h).
//
// Contract:
// - A string is a counted run of code units: Length() units starting at
//   BeginReading(). Embedded NUL units are ordinary content.
// - Every form except nsTDependentSubstring keeps a NUL unit after the last
//   one (IsTerminated()); the mutating operations always leave the string
//   terminated.
// - Storage is one of: the shared empty buffer; a heap buffer from NS_Alloc
//   owned by the string; a fixed buffer (nsTFixedString, nsTAutoString);
//   or someone else's text (dependent forms and literals), never written:
//   the first change copies it into storage of the string's own.
// - Every operation that may need memory returns false when memory cannot
//   be had or the result would be longer than kMaxLength; the string is
//   then exactly as it was. Nothing aborts or throws.
// - Offsets and lengths are in code units. Index arguments past the end are
//   clamped to the end; lengths that reach past the end are cut at it.
// - Source texts may lie inside the string being changed (s.Append(s),
//   s.Replace(0, 1, Substring(s, 3, 2))): they are read before the change.
//
// Not thread-safe: a string belongs to one thread at a time.
// The base cannot be constructed or copied by itself; its forms can.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "nsStringComparator.h"
#include "nsStringFwd.h"

template <typename CharT>
class nsTAString_internal {
 public:
  typedef CharT char_type;
  typedef nsTAString_internal<CharT> self_type;
  typedef nsTAString_internal<CharT> substring_type;
  typedef nsTString<CharT> string_type;
  typedef nsTStringComparator<CharT> comparator_type;
  typedef const CharT* const_char_iterator;
  typedef CharT* char_iterator;
  typedef const CharT* const_iterator;
  typedef CharT* iterator;
  typedef uint32_t size_type;
  typedef uint32_t index_type;

  // "Up to the terminator" for length arguments that take a C string.
  static constexpr size_type kUnknownLength = UINT32_MAX;
  // The longest string, in code units (the buffer with its terminator stays
  // below 2 GiB).
  static constexpr size_type kMaxLength = uint32_t(0x7FFFFFFFu / sizeof(CharT)) - 1;

  ~nsTAString_internal();

  // ---- Reading -----------------------------------------------------------
  const CharT* BeginReading() const { return mData; }
  const CharT* EndReading() const { return mData + mLength; }
  const_iterator& BeginReading(const_iterator& aIter) const { return aIter = mData; }
  const_iterator& EndReading(const_iterator& aIter) const { return aIter = mData + mLength; }
  const CharT* Data() const { return mData; }
  size_type Length() const { return mLength; }
  bool IsEmpty() const { return mLength == 0; }
  bool IsTerminated() const { return (mFlags & F_TERMINATED) != 0; }
  // Void is "no value", as opposed to the empty value; it reads as empty.
  // Every successful change clears it.
  bool IsVoid() const { return (mFlags & F_VOIDED) != 0; }
  void SetIsVoid(bool aVoid);
  // Units that fit without a new buffer (0 for texts the string does not own).
  size_type Capacity() const;

  // The unit at aIndex; 0 when aIndex is not below Length().
  CharT CharAt(index_type aIndex) const { return aIndex < mLength ? mData[aIndex] : CharT(0); }
  CharT operator[](index_type aIndex) const { return CharAt(aIndex); }
  // First and last unit; 0 for an empty string.
  CharT First() const { return mLength ? mData[0] : CharT(0); }
  CharT Last() const { return mLength ? mData[mLength - 1] : CharT(0); }

  // ---- Writing access ----------------------------------------------------
  // Makes the string's storage its own and writable and returns it (Length()
  // units plus the terminator); null when memory cannot be had.
  [[nodiscard]] CharT* BeginWriting();
  [[nodiscard]] CharT* EndWriting();
  char_iterator& BeginWriting(char_iterator& aIter) { return aIter = BeginWriting(); }
  char_iterator& EndWriting(char_iterator& aIter) { return aIter = EndWriting(); }

  // ---- Comparison --------------------------------------------------------
  bool Equals(const self_type& aOther) const;
  bool Equals(const self_type& aOther, const comparator_type& aComp) const;
  // aData is NUL-terminated; null compares as the empty string.
  bool Equals(const CharT* aData) const;
  bool Equals(const CharT* aData, const comparator_type& aComp) const;
  // aData holds ASCII bytes (compared unit by unit with the string).
  bool EqualsASCII(const char* aData, size_type aLength) const;
  bool EqualsASCII(const char* aData) const;
  template <size_t N>
  bool EqualsLiteral(const char (&aStr)[N]) const { return EqualsASCII(aStr, N - 1); }
  // The string lower-cased (ASCII) equals aData, which must be lower case.
  bool LowerCaseEqualsASCII(const char* aData, size_type aLength) const;
  bool LowerCaseEqualsASCII(const char* aData) const;
  template <size_t N>
  bool LowerCaseEqualsLiteral(const char (&aStr)[N]) const {
    return LowerCaseEqualsASCII(aStr, N - 1);
  }
  // Lexicographic by unit value (unsigned), the shorter first on a tie:
  // negative, 0 or positive.
  int Compare(const self_type& aOther) const;
  int Compare(const self_type& aOther, const comparator_type& aComp) const;

  // ---- Searching ---------------------------------------------------------
  // Results are indexes in code units, or -1 when nothing is found. Find
  // looks for the first occurrence that starts at aOffset or later; RFind
  // for the last occurrence that starts at aOffset or earlier (-1: the last
  // one anywhere). aIgnoreCase folds ASCII letters only. An empty pattern
  // is found at the offset (clamped to the length).
  PRInt32 Find(const self_type& aPattern, PRInt32 aOffset = 0, bool aIgnoreCase = false) const;
  PRInt32 Find(const CharT* aPattern, PRInt32 aOffset = 0, bool aIgnoreCase = false) const;
  PRInt32 RFind(const self_type& aPattern, PRInt32 aOffset = -1, bool aIgnoreCase = false) const;
  PRInt32 RFind(const CharT* aPattern, PRInt32 aOffset = -1, bool aIgnoreCase = false) const;
  PRInt32 FindChar(CharT aChar, PRInt32 aOffset = 0) const;
  PRInt32 RFindChar(CharT aChar, PRInt32 aOffset = -1) const;
  // aSet is NUL-terminated; the first (last) unit that is in it.
  PRInt32 FindCharInSet(const CharT* aSet, PRInt32 aOffset = 0) const;
  PRInt32 RFindCharInSet(const CharT* aSet, PRInt32 aOffset = -1) const;
  uint32_t CountChar(CharT aChar) const;

  // ---- Changing ----------------------------------------------------------
  // All return false, with the string unchanged, when memory cannot be had.
  // const CharT* arguments are NUL-terminated unless a length is given
  // (kUnknownLength: up to the terminator); a null pointer is the empty text.
  [[nodiscard]] bool Assign(const self_type& aStr);
  [[nodiscard]] bool Assign(const CharT* aData, size_type aLength = kUnknownLength);
  [[nodiscard]] bool Assign(CharT aChar);
  [[nodiscard]] bool AssignASCII(const char* aData, size_type aLength = kUnknownLength);
  template <size_t N>
  [[nodiscard]] bool AssignLiteral(const char (&aStr)[N]) { return AssignASCII(aStr, N - 1); }

  // Appending into room the string already has is done right here, as it
  // is the common case of short appends; growth, views, null texts and
  // texts of unknown length take the general path and its failure rules.
  [[nodiscard]] bool Append(const self_type& aStr) {
    return AppendInRoom(aStr.mData, aStr.mLength) || AppendGeneral(aStr);
  }
  [[nodiscard]] bool Append(const CharT* aData) { return AppendGeneral(aData, kUnknownLength); }
  [[nodiscard]] bool Append(const CharT* aData, size_type aLength) {
    return AppendInRoom(aData, aLength) || AppendGeneral(aData, aLength);
  }
  [[nodiscard]] bool Append(CharT aChar) { return AppendInRoom(&aChar, 1) || AppendGeneral(aChar); }
  [[nodiscard]] bool AppendASCII(const char* aData, size_type aLength = kUnknownLength);
  // Appends what aWrite writes in place: aWrite(CharT* aDest) gets room for
  // aMaxLength units after the text and returns how many it wrote there
  // (at most aMaxLength); the rest of the room may hold anything after it.
  // Room the string has is used as it is; otherwise it grows. False, with
  // the string unchanged and aWrite not called, when the room cannot be had.
  template <typename Writer>
  [[nodiscard]] bool AppendWritten(size_type aMaxLength, Writer&& aWrite) {
    bool hasRoom = (mFlags & (F_OWNED | F_FIXED)) && aMaxLength <= mCapacity - mLength;
    if (!hasRoom && (aMaxLength > kMaxLength - mLength ||
                     !EnsureCapacity(mLength + aMaxLength, mLength))) {
      return false;
    }
    mLength += aWrite(mData + mLength);
    mData[mLength] = 0;
    mFlags = (mFlags & ~uint32_t(F_VOIDED)) | F_TERMINATED;
    return true;
  }
  template <size_t N>
  [[nodiscard]] bool AppendLiteral(const char (&aStr)[N]) { return AppendASCII(aStr, N - 1); }
  // Decimal (radix 10, with '-' for negative values), or radix 8 or 16
  // (lower-case digits) of the value's two's-complement bit pattern.
  [[nodiscard]] bool AppendInt(PRInt32 aValue, PRInt32 aRadix = 10);
  [[nodiscard]] bool AppendInt(PRUint32 aValue, PRInt32 aRadix = 10);
  [[nodiscard]] bool AppendInt(PRInt64 aValue, PRInt32 aRadix = 10);
  [[nodiscard]] bool AppendInt(PRUint64 aValue, PRInt32 aRadix = 10);

  [[nodiscard]] bool Insert(const self_type& aStr, index_type aPos);
  [[nodiscard]] bool Insert(const CharT* aData, index_type aPos, size_type aLength = kUnknownLength);
  [[nodiscard]] bool Insert(CharT aChar, index_type aPos);

  // Replaces the aCutLength units at aCutStart by the given text. Both are
  // clamped to the string (a cut start past the end appends).
  [[nodiscard]] bool Replace(index_type aCutStart, size_type aCutLength, const self_type& aStr);
  [[nodiscard]] bool Replace(index_type aCutStart, size_type aCutLength, const CharT* aData,
               size_type aLength = kUnknownLength);
  [[nodiscard]] bool Replace(index_type aCutStart, size_type aCutLength, CharT aChar);
  [[nodiscard]] bool ReplaceASCII(index_type aCutStart, size_type aCutLength, const char* aData,
                    size_type aLength = kUnknownLength);
  // Every unit equal to aOld (or in the NUL-terminated aSet) becomes aNew.
  [[nodiscard]] bool ReplaceChar(CharT aOld, CharT aNew);
  [[nodiscard]] bool ReplaceChar(const CharT* aSet, CharT aNew);
  // Every occurrence of aTarget, left to right, becomes aNew; the search
  // goes on behind each inserted text, so inserted units are never searched
  // again. An empty target changes nothing.
  [[nodiscard]] bool ReplaceSubstring(const self_type& aTarget, const self_type& aNew);
  [[nodiscard]] bool ReplaceSubstring(const CharT* aTarget, const CharT* aNew);

  [[nodiscard]] bool Cut(index_type aCutStart, size_type aCutLength);
  // Empties the string; never fails. Own storage is kept for the next text.
  void Truncate() {
    if (mFlags & (F_OWNED | F_FIXED)) {
      mLength = 0;
      mData[0] = 0;
      mFlags &= ~uint32_t(F_VOIDED);
    } else {
      Release();
    }
  }
  // Keeps the first aNewLength units; a length at or past the end changes
  // nothing. Only a view that must become a copy of its own can fail.
  [[nodiscard]] bool Truncate(size_type aNewLength) {
    if (aNewLength == 0) {
      Truncate();
      return true;
    }
    return TruncateGeneral(aNewLength);
  }
  // Grows (new units are 0) or shrinks the string to aNewLength units.
  [[nodiscard]] bool SetLength(size_type aNewLength);
  // Makes room for aCapacity units without changing the text. A capacity
  // below the length is a request to shrink the buffer and is ignored.
  [[nodiscard]] bool SetCapacity(size_type aCapacity);

  // aSet holds ASCII bytes. Trim removes units in aSet from the ends,
  // StripChars from everywhere; StripChar removes aChar from aOffset on;
  // StripWhitespace removes space, tab, CR and LF; CompressWhitespace turns
  // each run of them into one space and trims the chosen ends.
  [[nodiscard]] bool Trim(const char* aSet, bool aLeading = true, bool aTrailing = true);
  [[nodiscard]] bool StripChars(const char* aSet);
  [[nodiscard]] bool StripChar(CharT aChar, PRInt32 aOffset = 0);
  [[nodiscard]] bool StripWhitespace();
  [[nodiscard]] bool CompressWhitespace(bool aLeading = true, bool aTrailing = true);

  // Takes ownership of aData, a buffer from NS_Alloc (or malloc) that holds
  // aLength units followed by a NUL unit (kUnknownLength: measured up to the
  // terminator). The string frees it. A null aData makes the string void.
  // A buffer longer than kMaxLength is freed and the string left void.
  void Adopt(CharT* aData, size_type aLength = kUnknownLength);

  // Plain assignment and appending cannot report a failure: the string is
  // then left as it was. Callers that must know use Assign and Append.
  self_type& operator=(const self_type& aStr) { (void)Assign(aStr); return *this; }
  self_type& operator=(const CharT* aData) { (void)Assign(aData); return *this; }
  self_type& operator=(CharT aChar) { (void)Assign(aChar); return *this; }
  self_type& operator+=(const self_type& aStr) { (void)Append(aStr); return *this; }
  self_type& operator+=(const CharT* aData) { (void)Append(aData); return *this; }
  self_type& operator+=(CharT aChar) { (void)Append(aChar); return *this; }

 protected:
  enum : uint32_t {
    F_TERMINATED = 1u << 0,   // a NUL unit follows the text
    F_VOIDED = 1u << 1,       // no value (reads as empty)
    F_OWNED = 1u << 2,        // mData is an NS_Alloc buffer of mCapacity + 1 units
    F_FIXED = 1u << 3,        // mData is the fixed buffer, mCapacity + 1 units
    F_CLASS_FIXED = 1u << 16  // this object is an nsTFixedString
  };

  // The empty string.
  nsTAString_internal() : mData(EmptyBuffer()), mLength(0), mCapacity(0), mFlags(F_TERMINATED) {}
  // A view of someone else's text (not owned, never written).
  nsTAString_internal(const CharT* aData, size_type aLength, uint32_t aFlags)
      : mData(const_cast<CharT*>(aData)), mLength(aLength), mCapacity(0), mFlags(aFlags) {}
  nsTAString_internal(const self_type&) = delete;

  static CharT* EmptyBuffer();
  // Frees owned storage and makes the string empty (shared empty buffer).
  void Release();
  // Hands a dependent view over to aData/aLength (dependent forms only).
  void RebindView(const CharT* aData, size_type aLength, bool aTerminated);
  // Moves aOther's owned heap buffer to this string when it has one
  // (otherwise copies); aOther is left empty.
  void MoveFrom(self_type& aOther);
  // Makes the units [aCutStart, aCutStart + aCutLength) into aNewLength
  // units of unspecified value, keeping the rest and the terminator.
  // aCutStart and aCutLength must already be clamped. False when memory
  // cannot be had, with the string unchanged.
  bool ReplacePrep(index_type aCutStart, size_type aCutLength, size_type aNewLength);
  // Storage for aNeeded units plus terminator, with its capacity and
  // whether it is the fixed buffer; null when memory cannot be had.
  CharT* NewStorage(size_type aNeeded, bool aExact, size_type& aCapacity, bool& aIsFixed);
  // Obtains a writable buffer for at least aCapacity units plus terminator;
  // keeps the first aKeep units of the text when a new buffer is needed.
  bool EnsureCapacity(size_type aCapacity, size_type aKeep);
  void ClampRange(index_type& aStart, size_type& aLength) const;
  bool ReplaceRaw(index_type aCutStart, size_type aCutLength, const CharT* aData,
                  size_type aLength);
  bool Overlaps(const CharT* aData, size_type aLength) const;
  // Appends when the string's own storage has room for the text; false,
  // with nothing done, otherwise. The text may lie in this string: memmove
  // reads it before anything after the old end changes.
  bool AppendInRoom(const CharT* aData, size_type aLength) {
    if (!(mFlags & (F_OWNED | F_FIXED)) || !aData || aLength > mCapacity - mLength) return false;
    memmove(mData + mLength, aData, size_t(aLength) * sizeof(CharT));
    mLength += aLength;
    mData[mLength] = 0;
    mFlags = (mFlags & ~uint32_t(F_VOIDED)) | F_TERMINATED;
    return true;
  }
  bool AppendGeneral(const self_type& aStr);
  bool AppendGeneral(const CharT* aData, size_type aLength);
  bool AppendGeneral(CharT aChar);
  bool TruncateGeneral(size_type aNewLength);

  template <typename T> friend class nsTString;
  template <typename T> friend class nsTFixedString;
  template <typename T> friend class nsTDependentString;
  template <typename T> friend class nsTDependentSubstring;

  CharT* mData;
  size_type mLength;
  size_type mCapacity;  // units, terminator not counted; 0 unless F_OWNED/F_FIXED
  uint32_t mFlags;
};

extern template class nsTAString_internal<char>;
extern template class nsTAString_internal<PRUnichar>;

// Comparison operators: exact units, see Compare.
template <typename CharT>
inline bool operator==(const nsTAString_internal<CharT>& a, const nsTAString_internal<CharT>& b) {
  return a.Equals(b);
}
template <typename CharT>
inline bool operator!=(const nsTAString_internal<CharT>& a, const nsTAString_internal<CharT>& b) {
  return !a.Equals(b);
}
template <typename CharT>
inline bool operator==(const nsTAString_internal<CharT>& a, const CharT* b) {
  return a.Equals(b);
}
template <typename CharT>
inline bool operator!=(const nsTAString_internal<CharT>& a, const CharT* b) {
  return !a.Equals(b);
}
template <typename CharT>
inline bool operator<(const nsTAString_internal<CharT>& a, const nsTAString_internal<CharT>& b) {
  return a.Compare(b) < 0;
}
template <typename CharT>
inline bool operator<=(const nsTAString_internal<CharT>& a, const nsTAString_internal<CharT>& b) {
  return a.Compare(b) <= 0;
}
template <typename CharT>
inline bool operator>(const nsTAString_internal<CharT>& a, const nsTAString_internal<CharT>& b) {
  return a.Compare(b) > 0;
}
template <typename CharT>
inline bool operator>=(const nsTAString_internal<CharT>& a, const nsTAString_internal<CharT>& b) {
  return a.Compare(b) >= 0;
}

#endif  // nsTAString_h__
