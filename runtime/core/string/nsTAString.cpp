// The shared string base: storage management (empty buffer, heap, fixed
// buffer, views), the editing operations built on ReplacePrep, comparison
// and searching. Instantiated for 8-bit and 16-bit code units.

#include "nsTAString.h"

#include <string.h>

#include <type_traits>

#include "nsMemory.h"
#include "nsStringUnits.h"
#include "nsTString.h"

using nsStringUnits::FoldedValue;
using nsStringUnits::UnitValue;

namespace {

// Length of a NUL-terminated text, as size_t so that the caller can refuse
// texts longer than a string may be.
template <typename CharT>
size_t TextLength(const CharT* aText) {
  // Chosen at compile time, because a call to strlen would not compile for 16-bit units.
  if constexpr (std::is_same_v<CharT, char>) {
    return strlen(aText);
  } else {
    size_t n = 0;
    while (aText[n]) ++n;
    return n;
  }
}

// The set ends at its NUL, so a unit of 0 is never in it. Both sides are compared unsigned, which
// lets the set byte 0xE9 match the unit 0x00E9 in either width.
template <typename CharT>
bool InSet(CharT aUnit, const char* aSet) {
  for (const char* p = aSet; *p; ++p) {
    if (UnitValue(aUnit) == static_cast<unsigned char>(*p)) return true;
  }
  return false;
}

// The set has the string's own unit type and is read at once, so callers must rule out null first.
template <typename CharT>
bool InUnitSet(CharT aUnit, const CharT* aSet) {
  for (const CharT* p = aSet; *p; ++p) {
    if (*p == aUnit) return true;
  }
  return false;
}

// The same four characters that StripWhitespace passes to StripChars; the two lists have to change
// together.
inline bool IsStringWhitespace(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Writes the digits of aValue in aRadix (2..36, lower case) into the end
// of aBuf and returns where they start.
char* FormatUnsigned(PRUint64 aValue, unsigned aRadix, char* aBufEnd) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char* p = aBufEnd;
  // Digits come out lowest first, so they are written backwards: 255 in radix 16 stores 'f' and
  // then 'f' before it. Testing after the step lets 0 produce "0". No terminator is written.
  do {
    *--p = kDigits[aValue % aRadix];
    aValue /= aRadix;
  } while (aValue);
  return p;
}

// Anything outside 2..36 counts as 10. This also keeps FormatUnsigned from dividing by 0 or
// looping forever on 1.
unsigned ValidRadix(PRInt32 aRadix) { return (aRadix >= 2 && aRadix <= 36) ? unsigned(aRadix) : 10u; }

}  // namespace

// ---------------------------------------------------------------------------
// Storage

template <typename CharT>
CharT* nsTAString_internal<CharT>::EmptyBuffer() {
  // Shared by every empty string; only ever read.
  static CharT sEmpty[1] = {0};
  // A string pointing here must have neither F_OWNED nor F_FIXED set, since those flags let the
  // other methods write through mData or free it.
  return sEmpty;
}

// Views, the fixed buffer and the shared empty buffer lack F_OWNED and are left alone.
template <typename CharT>
nsTAString_internal<CharT>::~nsTAString_internal() {
  if (mFlags & F_OWNED) NS_Free(mData);
}

// Goes back to the shared empty buffer and drops F_VOIDED. F_CLASS_FIXED has to survive, because
// it describes the object's class and NewStorage relies on it for a downcast.
template <typename CharT>
void nsTAString_internal<CharT>::Release() {
  if (mFlags & F_OWNED) NS_Free(mData);
  mData = EmptyBuffer();
  mLength = 0;
  mCapacity = 0;
  mFlags = (mFlags & F_CLASS_FIXED) | F_TERMINATED;
}

// A void string is an empty one with a flag on top. The flag is set after truncating, because
// emptying the string clears it.
template <typename CharT>
void nsTAString_internal<CharT>::SetIsVoid(bool aVoid) {
  if (aVoid) {
    Truncate();
    mFlags |= F_VOIDED;
  } else {
    mFlags &= ~uint32_t(F_VOIDED);
  }
}

// A view reports 0, since nothing can be written to it before it gets storage of its own.
template <typename CharT>
typename nsTAString_internal<CharT>::size_type nsTAString_internal<CharT>::Capacity() const {
  return (mFlags & (F_OWNED | F_FIXED)) ? mCapacity : 0;
}

// Points the string at text it does not own, which must outlive the view and must not lie in the
// block that Release frees. With neither F_OWNED nor F_FIXED set, the editing methods copy the
// text before writing, so the const_cast does not lead to writes into it.
template <typename CharT>
void nsTAString_internal<CharT>::RebindView(const CharT* aData, size_type aLength, bool aTerminated) {
  Release();
  mData = const_cast<CharT*>(aData);
  mLength = aLength;
  mFlags = aTerminated ? uint32_t(F_TERMINATED) : 0u;
}

template <typename CharT>
void nsTAString_internal<CharT>::MoveFrom(self_type& aOther) {
  // Read up front, because both branches below clear the flag in aOther.
  bool wasVoid = aOther.IsVoid();
  if (aOther.mFlags & F_OWNED) {
    // aOther must be a different string, or this would free the block about to be taken over.
    Release();
    mData = aOther.mData;
    mLength = aOther.mLength;
    mCapacity = aOther.mCapacity;
    mFlags = (mFlags & F_CLASS_FIXED) | F_TERMINATED | F_OWNED;
    // aOther has to let go of the block, otherwise both destructors would free it.
    aOther.mData = EmptyBuffer();
    aOther.mLength = 0;
    aOther.mCapacity = 0;
    aOther.mFlags = (aOther.mFlags & F_CLASS_FIXED) | F_TERMINATED;
  } else {
    // Views and fixed buffers cannot change hands, so the text is copied. If that fails, this
    // string ends up void and aOther is emptied all the same.
    if (!Assign(aOther)) wasVoid = true;
    aOther.Truncate();
  }
  if (wasVoid) SetIsVoid(true);
}

// The fixed buffer when the string has one, the text fits and the buffer
// is not already in use; otherwise a heap block. Growing an own buffer
// doubles it (unless aExact) so that repeated appends stay linear.
template <typename CharT>
CharT* nsTAString_internal<CharT>::NewStorage(size_type aNeeded, bool aExact, size_type& aCapacity,
                                               bool& aIsFixed) {
  if (mFlags & F_CLASS_FIXED) {
    // F_CLASS_FIXED is what makes this downcast valid.
    auto* fixed = static_cast<nsTFixedString<CharT>*>(this);
    // The callers copy from mData into the result with memcpy, so the buffer that holds the text
    // now must not be handed out again.
    if (aNeeded <= fixed->mFixedCapacity && mData != fixed->mFixedBuf) {
      aCapacity = fixed->mFixedCapacity;
      aIsFixed = true;
      return fixed->mFixedBuf;
    }
  }
  size_type cap = aNeeded;
  if ((mFlags & (F_OWNED | F_FIXED)) && !aExact) {
    // From a capacity of 100, a need of 101 gets 200 and a need of 350 gets 350. The test against
    // half the maximum keeps the doubled value within kMaxLength.
    size_type doubled = mCapacity <= kMaxLength / 2 ? mCapacity * 2 : kMaxLength;
    if (doubled > cap) cap = doubled;
  }
  CharT* block = static_cast<CharT*>(NS_Alloc((size_t(cap) + 1) * sizeof(CharT)));
  // The extra room only saves later copies, so the exact size is tried before giving up.
  if (!block && cap > aNeeded) {
    cap = aNeeded;
    block = static_cast<CharT*>(NS_Alloc((size_t(cap) + 1) * sizeof(CharT)));
  }
  aCapacity = cap;
  aIsFixed = false;
  return block;
}

// Gives the string storage of its own with room for aCapacity units and keeps the first aKeep.
// aKeep must not exceed aCapacity, or the copy and the terminator would run past the block. It
// never shrinks storage, and on failure the string is unchanged.
template <typename CharT>
bool nsTAString_internal<CharT>::EnsureCapacity(size_type aCapacity, size_type aKeep) {
  if (aCapacity > kMaxLength) return false;
  if ((mFlags & (F_OWNED | F_FIXED)) && aCapacity <= mCapacity) return true;
  size_type cap = 0;
  bool isFixed = false;
  CharT* block = NewStorage(aCapacity, true, cap, isFixed);
  if (!block) return false;
  if (aKeep) memcpy(block, mData, size_t(aKeep) * sizeof(CharT));
  block[aKeep] = 0;
  // Freed only now, because the old block was the source of the copy above.
  if (mFlags & F_OWNED) NS_Free(mData);
  mData = block;
  mLength = aKeep;
  mCapacity = cap;
  // F_VOIDED is kept: new storage alone does not change the value, whereas an edit through
  // ReplacePrep clears the flag.
  mFlags = (mFlags & (F_CLASS_FIXED | F_VOIDED)) | F_TERMINATED | (isFixed ? F_FIXED : F_OWNED);
  return true;
}

// Turns the cut range into a gap of aNewLength units, which the caller then fills. The range must
// already lie inside the text. Cutting 2 units at 1 from "abcdef" for 3 new ones keeps 4, makes
// the total 7, and moves the tail "def" from index 3 to 4. When it returns false, nothing has
// changed.
template <typename CharT>
bool nsTAString_internal<CharT>::ReplacePrep(index_type aCutStart, size_type aCutLength,
                                             size_type aNewLength) {
  size_type kept = mLength - aCutLength;
  // Compared by subtraction so that no sum can wrap. Capping kept does the same for kMaxLength -
  // kept if the current text is longer than an own string may be.
  if (aNewLength > kMaxLength - (kept < kMaxLength ? kept : kMaxLength)) return false;
  size_type newTotal = kept + aNewLength;
  size_type tailLength = mLength - aCutStart - aCutLength;
  bool writable = (mFlags & (F_OWNED | F_FIXED)) != 0;

  if (writable && newTotal <= mCapacity) {
    // Source and target of the tail can overlap, hence memmove. When the cut and the new text are
    // equally long, the tail is already in place.
    if (tailLength && aCutLength != aNewLength) {
      memmove(mData + aCutStart + aNewLength, mData + aCutStart + aCutLength,
              size_t(tailLength) * sizeof(CharT));
    }
  } else if (newTotal == 0) {
    Release();  // an empty result needs no storage of its own
    return true;
  } else {
    size_type cap = 0;
    bool isFixed = false;
    CharT* block = NewStorage(newTotal, false, cap, isFixed);
    if (!block) return false;
    // Head and tail go to either side of the gap while the old storage is still intact; an owned
    // block is freed after both copies.
    if (aCutStart) memcpy(block, mData, size_t(aCutStart) * sizeof(CharT));
    if (tailLength) {
      memcpy(block + aCutStart + aNewLength, mData + aCutStart + aCutLength,
             size_t(tailLength) * sizeof(CharT));
    }
    if (mFlags & F_OWNED) NS_Free(mData);
    mData = block;
    mCapacity = cap;
    mFlags = (mFlags & F_CLASS_FIXED) | (isFixed ? F_FIXED : F_OWNED);
  }
  mLength = newTotal;
  // Blocks are allocated with one unit beyond their capacity, so there is room for this even when
  // the text fills it.
  mData[newTotal] = 0;
  mFlags = (mFlags & ~uint32_t(F_VOIDED)) | F_TERMINATED;
  return true;
}

// The start is clamped first so that mLength - aStart cannot wrap: start 10 on a text of 6 becomes
// 6, with length 0. An oversized length simply means "to the end".
template <typename CharT>
void nsTAString_internal<CharT>::ClampRange(index_type& aStart, size_type& aLength) const {
  if (aStart > mLength) aStart = mLength;
  if (aLength > mLength - aStart) aLength = mLength - aStart;
}

// The terminator counts as part of the text, hence the + 1. Addresses are compared as integers
// because the language does not define an order between pointers into unrelated objects. An empty
// source never overlaps.
template <typename CharT>
bool nsTAString_internal<CharT>::Overlaps(const CharT* aData, size_type aLength) const {
  uintptr_t begin = reinterpret_cast<uintptr_t>(mData);
  uintptr_t end = reinterpret_cast<uintptr_t>(mData + mLength + 1);
  uintptr_t dataBegin = reinterpret_cast<uintptr_t>(aData);
  uintptr_t dataEnd = reinterpret_cast<uintptr_t>(aData + aLength);
  return aLength && dataBegin < end && dataEnd > begin;
}

// The common path for edits whose source has the same unit type. The range must be clamped
// already, and a failure leaves the text as it was.
template <typename CharT>
bool nsTAString_internal<CharT>::ReplaceRaw(index_type aCutStart, size_type aCutLength,
                                            const CharT* aData, size_type aLength) {
  if (Overlaps(aData, aLength)) {
    // The source lies in this string: take a copy before anything moves.
    CharT* copy = static_cast<CharT*>(nsMemory::Clone(aData, size_t(aLength) * sizeof(CharT)));
    if (!copy) return false;
    // Goes one level deep at most, since the copy is a separate block and does not overlap.
    bool ok = ReplaceRaw(aCutStart, aCutLength, copy, aLength);
    NS_Free(copy);
    return ok;
  }
  if (!ReplacePrep(aCutStart, aCutLength, aLength)) return false;
  // mData is read again here because ReplacePrep may have switched to another block.
  if (aLength) memcpy(mData + aCutStart, aData, size_t(aLength) * sizeof(CharT));
  return true;
}

// Resolves a (pointer, length) argument pair: null is the empty text,
// kUnknownLength means "up to the terminator". False for texts longer than
// a string may be.
template <typename CharT>
static bool ResolveLength(const CharT* aData, uint32_t& aLength) {
  if (!aData) {
    aLength = 0;
    return true;
  }
  // The length is checked as size_t before it is narrowed; otherwise a text of 2^32 + 5 units
  // would pass for one of 5.
  if (aLength == nsTAString_internal<CharT>::kUnknownLength) {
    size_t n = TextLength(aData);
    if (n > nsTAString_internal<CharT>::kMaxLength) return false;
    aLength = uint32_t(n);
  }
  return aLength <= nsTAString_internal<CharT>::kMaxLength;
}

// A view or the shared empty buffer is first copied into storage of its own, so pointers taken
// earlier from BeginReading may no longer belong to this string. Null means out of memory, with
// the string unchanged.
template <typename CharT>
CharT* nsTAString_internal<CharT>::BeginWriting() {
  if (!(mFlags & (F_OWNED | F_FIXED)) && !EnsureCapacity(mLength, mLength)) return nullptr;
  return mData;
}

template <typename CharT>
CharT* nsTAString_internal<CharT>::EndWriting() {
  CharT* begin = BeginWriting();
  return begin ? begin + mLength : nullptr;
}

// ---------------------------------------------------------------------------
// Comparison

template <typename CharT>
bool nsTAString_internal<CharT>::Equals(const self_type& aOther) const {
  // memcmp is enough for equality. It would not do for ordering, where the result for 16-bit units
  // would depend on the byte order.
  return mLength == aOther.mLength &&
         (mLength == 0 || memcmp(mData, aOther.mData, size_t(mLength) * sizeof(CharT)) == 0);
}

// Lengths must agree first, so even a loose comparator cannot make texts of different length
// equal.
template <typename CharT>
bool nsTAString_internal<CharT>::Equals(const self_type& aOther, const comparator_type& aComp) const {
  return mLength == aOther.mLength && aComp(mData, aOther.mData, mLength) == 0;
}

// Walks both texts together instead of measuring aData, and stops at its terminator. A string with
// an embedded NUL therefore equals no such text, and null equals the empty string.
template <typename CharT>
bool nsTAString_internal<CharT>::Equals(const CharT* aData) const {
  if (!aData) return mLength == 0;
  for (size_type i = 0; i < mLength; ++i) {
    if (aData[i] == 0 || aData[i] != mData[i]) return false;
  }
  // Catches a longer aData: "ab" against "abc" passes the loop and fails here.
  return aData[mLength] == 0;
}

template <typename CharT>
bool nsTAString_internal<CharT>::Equals(const CharT* aData, const comparator_type& aComp) const {
  if (!aData) return mLength == 0;
  for (size_type i = 0; i < mLength; ++i) {
    // The terminator is tested before the comparator is asked, so a comparator cannot carry the
    // loop past the end of aData.
    if (aData[i] == 0 || aComp(mData[i], aData[i]) != 0) return false;
  }
  return aData[mLength] == 0;
}

// Whether the aLength units, each mapped by aValue, are the aLength ASCII
// bytes of aData.
template <typename CharT, typename ValueOf>
static bool UnitsEqualASCII(const CharT* aUnits, uint32_t aLength, const char* aData, ValueOf aValue) {
  for (uint32_t i = 0; i < aLength; ++i) {
    if (aValue(aUnits[i]) != static_cast<unsigned char>(aData[i])) return false;
  }
  return true;
}

template <typename CharT>
bool nsTAString_internal<CharT>::EqualsASCII(const char* aData, size_type aLength) const {
  // The order matters: ResolveLength replaces kUnknownLength by the real length before that is
  // compared with mLength.
  return ResolveLength(aData, aLength) && aLength == mLength &&
         UnitsEqualASCII(mData, mLength, aData, UnitValue<CharT>);
}

template <typename CharT>
bool nsTAString_internal<CharT>::EqualsASCII(const char* aData) const {
  return EqualsASCII(aData, kUnknownLength);
}

// Folds the string's units but not aData, which must be lower case already: "Foo" equals "foo"
// here, while no string equals "Foo".
template <typename CharT>
bool nsTAString_internal<CharT>::LowerCaseEqualsASCII(const char* aData, size_type aLength) const {
  return ResolveLength(aData, aLength) && aLength == mLength &&
         UnitsEqualASCII(mData, mLength, aData, FoldedValue<CharT>);
}

template <typename CharT>
bool nsTAString_internal<CharT>::LowerCaseEqualsASCII(const char* aData) const {
  return LowerCaseEqualsASCII(aData, kUnknownLength);
}

// The common part decides first; if it is equal, the shorter text comes first, so "ab" sorts
// before "abc".
template <typename CharT>
int nsTAString_internal<CharT>::Compare(const self_type& aOther, const comparator_type& aComp) const {
  size_type common = mLength < aOther.mLength ? mLength : aOther.mLength;
  int r = aComp(mData, aOther.mData, common);
  if (r) return r;
  return mLength == aOther.mLength ? 0 : (mLength < aOther.mLength ? -1 : 1);
}

template <typename CharT>
int nsTAString_internal<CharT>::Compare(const self_type& aOther) const {
  return Compare(aOther, nsTDefaultStringComparator<CharT>());
}

// ---------------------------------------------------------------------------
// Searching

template <typename CharT>
static bool MatchAt(const CharT* aText, const CharT* aPattern, uint32_t aLength, bool aIgnoreCase) {
  if (aIgnoreCase) {
    for (uint32_t i = 0; i < aLength; ++i) {
      if (FoldedValue(aText[i]) != FoldedValue(aPattern[i])) return false;
    }
    return true;
  }
  return memcmp(aText, aPattern, size_t(aLength) * sizeof(CharT)) == 0;
}

template <typename CharT>
PRInt32 nsTAString_internal<CharT>::Find(const self_type& aPattern, PRInt32 aOffset, bool aIgnoreCase) const {
  // A negative offset searches from the start, and one past the end is pulled back to mLength,
  // where an empty pattern still matches.
  size_type start = aOffset < 0 ? 0 : (size_type(aOffset) > mLength ? mLength : size_type(aOffset));
  size_type patLen = aPattern.mLength;
  // For 5 units, start 3 and a pattern of 3, only 2 units remain and the search ends here.
  if (patLen > mLength - start) return -1;
  for (size_type i = start; i + patLen <= mLength; ++i) {
    if (MatchAt(mData + i, aPattern.mData, patLen, aIgnoreCase)) return PRInt32(i);
  }
  return -1;
}

template <typename CharT>
PRInt32 nsTAString_internal<CharT>::Find(const CharT* aPattern, PRInt32 aOffset, bool aIgnoreCase) const {
  nsTDependentString<CharT> pattern(aPattern);
  return Find(pattern, aOffset, aIgnoreCase);
}

// aOffset is the last start position allowed, not the end of the range, and a negative one sets no
// limit. In "abcabc" the pattern "abc" is found at 3, but with aOffset 2 at 0.
template <typename CharT>
PRInt32 nsTAString_internal<CharT>::RFind(const self_type& aPattern, PRInt32 aOffset, bool aIgnoreCase) const {
  size_type patLen = aPattern.mLength;
  if (patLen > mLength) return -1;
  size_type last = mLength - patLen;
  if (aOffset >= 0 && size_type(aOffset) < last) last = size_type(aOffset);
  // i runs one ahead of the position tested, so that position 0 is reached without the unsigned
  // counter wrapping.
  for (size_type i = last + 1; i > 0; --i) {
    if (MatchAt(mData + i - 1, aPattern.mData, patLen, aIgnoreCase)) return PRInt32(i - 1);
  }
  return -1;
}

template <typename CharT>
PRInt32 nsTAString_internal<CharT>::RFind(const CharT* aPattern, PRInt32 aOffset, bool aIgnoreCase) const {
  nsTDependentString<CharT> pattern(aPattern);
  return RFind(pattern, aOffset, aIgnoreCase);
}

template <typename CharT>
PRInt32 nsTAString_internal<CharT>::FindChar(CharT aChar, PRInt32 aOffset) const {
  // An offset at or past the end skips the loop and gives -1.
  for (size_type i = aOffset < 0 ? 0 : size_type(aOffset); i < mLength; ++i) {
    if (mData[i] == aChar) return PRInt32(i);
  }
  return -1;
}

template <typename CharT>
PRInt32 nsTAString_internal<CharT>::RFindChar(CharT aChar, PRInt32 aOffset) const {
  // Without this, mLength - 1 below would wrap for an empty string.
  if (mLength == 0) return -1;
  // Negative or too large offsets start at the last unit; otherwise the unit at aOffset is itself
  // the first one looked at.
  size_type i = (aOffset < 0 || size_type(aOffset) >= mLength) ? mLength - 1 : size_type(aOffset);
  for (size_type n = i + 1; n > 0; --n) {
    if (mData[n - 1] == aChar) return PRInt32(n - 1);
  }
  return -1;
}

template <typename CharT>
PRInt32 nsTAString_internal<CharT>::FindCharInSet(const CharT* aSet, PRInt32 aOffset) const {
  // ReplaceChar with a set relies on this: a null set finds nothing, so it returns before using
  // the set itself.
  if (!aSet) return -1;
  for (size_type i = aOffset < 0 ? 0 : size_type(aOffset); i < mLength; ++i) {
    if (InUnitSet(mData[i], aSet)) return PRInt32(i);
  }
  return -1;
}

template <typename CharT>
PRInt32 nsTAString_internal<CharT>::RFindCharInSet(const CharT* aSet, PRInt32 aOffset) const {
  if (!aSet || mLength == 0) return -1;
  // Offsets work as in RFindChar, with the unit at aOffset included.
  size_type i = (aOffset < 0 || size_type(aOffset) >= mLength) ? mLength - 1 : size_type(aOffset);
  for (size_type n = i + 1; n > 0; --n) {
    if (InUnitSet(mData[n - 1], aSet)) return PRInt32(n - 1);
  }
  return -1;
}

template <typename CharT>
uint32_t nsTAString_internal<CharT>::CountChar(CharT aChar) const {
  uint32_t count = 0;
  for (size_type i = 0; i < mLength; ++i) count += (mData[i] == aChar);
  return count;
}

// ---------------------------------------------------------------------------
// Assign, append, insert, replace

template <typename CharT>
bool nsTAString_internal<CharT>::Assign(const self_type& aStr) {
  if (&aStr == this) return true;
  // Only the text is taken over: assigning another string that is void leaves this one empty but
  // not void.
  return ReplaceRaw(0, mLength, aStr.mData, aStr.mLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Assign(const CharT* aData, size_type aLength) {
  if (!ResolveLength(aData, aLength)) return false;
  return ReplaceRaw(0, mLength, aData, aLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Assign(CharT aChar) {
  // Points at the parameter's own copy of the unit, so the character may have come from this very
  // string.
  return ReplaceRaw(0, mLength, &aChar, 1);
}

template <typename CharT>
bool nsTAString_internal<CharT>::ReplaceASCII(index_type aCutStart, size_type aCutLength, const char* aData,
                                              size_type aLength) {
  if (!ResolveLength(aData, aLength)) return false;
  ClampRange(aCutStart, aCutLength);
  // Source and string share a unit type here, so the source may lie inside the string, and
  // ReplaceRaw deals with that. The 16-bit form opens the gap and widens the bytes straight into
  // it.
  if constexpr (std::is_same_v<CharT, char>) {
    return ReplaceRaw(aCutStart, aCutLength, aData, aLength);
  } else {
    if (!ReplacePrep(aCutStart, aCutLength, aLength)) return false;
    // The cast makes the byte 0xE9 the unit 0x00E9; a signed char would give 0xFFE9.
    for (size_type i = 0; i < aLength; ++i) mData[aCutStart + i] = static_cast<unsigned char>(aData[i]);
    return true;
  }
}

template <typename CharT>
bool nsTAString_internal<CharT>::AssignASCII(const char* aData, size_type aLength) {
  return ReplaceASCII(0, mLength, aData, aLength);
}

// An append is an empty cut at the end, so no tail has to move. Appending a string to itself
// works, because ReplaceRaw copies an overlapping source first.
template <typename CharT>
bool nsTAString_internal<CharT>::AppendGeneral(const self_type& aStr) {
  return ReplaceRaw(mLength, 0, aStr.mData, aStr.mLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::AppendGeneral(const CharT* aData, size_type aLength) {
  if (!ResolveLength(aData, aLength)) return false;
  return ReplaceRaw(mLength, 0, aData, aLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::AppendGeneral(CharT aChar) {
  return ReplaceRaw(mLength, 0, &aChar, 1);
}

template <typename CharT>
bool nsTAString_internal<CharT>::AppendASCII(const char* aData, size_type aLength) {
  return ReplaceASCII(mLength, 0, aData, aLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::AppendInt(PRInt64 aValue, PRInt32 aRadix) {
  unsigned radix = ValidRadix(aRadix);
  // The longest result is 64 digits, in radix 2. No terminator is stored, so the length is taken
  // as end - p.
  char buf[72];
  char* end = buf + sizeof(buf);
  char* p;
  // Only radix 10 shows a sign. Other radixes print the 64-bit pattern, so -1 in radix 16 is
  // sixteen 'f'.
  if (radix == 10 && aValue < 0) {
    // Negated as unsigned, because the lowest value has no positive counterpart in the signed
    // type; this way it gives 9223372036854775808.
    p = FormatUnsigned(PRUint64(0) - PRUint64(aValue), 10, end);
    *--p = '-';
  } else {
    p = FormatUnsigned(PRUint64(aValue), radix, end);
  }
  return AppendASCII(p, size_type(end - p));
}

template <typename CharT>
bool nsTAString_internal<CharT>::AppendInt(PRUint64 aValue, PRInt32 aRadix) {
  char buf[72];
  char* end = buf + sizeof(buf);
  char* p = FormatUnsigned(aValue, ValidRadix(aRadix), end);
  return AppendASCII(p, size_type(end - p));
}

// Passing through PRUint32 gives "ffffffff" for -1 in radix 16 instead of sixteen digits. An
// invalid radix counts as 10 and so keeps the sign.
template <typename CharT>
bool nsTAString_internal<CharT>::AppendInt(PRInt32 aValue, PRInt32 aRadix) {
  // Radix 8 and 16 show the 32-bit pattern of negative values.
  if (ValidRadix(aRadix) != 10) return AppendInt(PRUint64(PRUint32(aValue)), aRadix);
  return AppendInt(PRInt64(aValue), aRadix);
}

template <typename CharT>
bool nsTAString_internal<CharT>::AppendInt(PRUint32 aValue, PRInt32 aRadix) {
  return AppendInt(PRUint64(aValue), aRadix);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Insert(const self_type& aStr, index_type aPos) {
  // A position past the end appends, and ReplaceRaw needs a start that lies inside the text.
  if (aPos > mLength) aPos = mLength;
  return ReplaceRaw(aPos, 0, aStr.mData, aStr.mLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Insert(const CharT* aData, index_type aPos, size_type aLength) {
  if (!ResolveLength(aData, aLength)) return false;
  if (aPos > mLength) aPos = mLength;
  return ReplaceRaw(aPos, 0, aData, aLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Insert(CharT aChar, index_type aPos) {
  if (aPos > mLength) aPos = mLength;
  return ReplaceRaw(aPos, 0, &aChar, 1);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Replace(index_type aCutStart, size_type aCutLength, const self_type& aStr) {
  // ReplaceRaw and ReplacePrep compute the tail from this range without checking it, so an
  // unclamped one would wrap the tail length.
  ClampRange(aCutStart, aCutLength);
  return ReplaceRaw(aCutStart, aCutLength, aStr.mData, aStr.mLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Replace(index_type aCutStart, size_type aCutLength, const CharT* aData,
                                         size_type aLength) {
  if (!ResolveLength(aData, aLength)) return false;
  ClampRange(aCutStart, aCutLength);
  return ReplaceRaw(aCutStart, aCutLength, aData, aLength);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Replace(index_type aCutStart, size_type aCutLength, CharT aChar) {
  ClampRange(aCutStart, aCutLength);
  return ReplaceRaw(aCutStart, aCutLength, &aChar, 1);
}

template <typename CharT>
bool nsTAString_internal<CharT>::ReplaceChar(CharT aOld, CharT aNew) {
  const PRInt32 first = FindChar(aOld);
  if (first < 0) return true;  // nothing to change: no copy of a view
  CharT* p = BeginWriting();
  if (!p) return false;
  // The length stays the same, so units are overwritten where they stand, starting at the first
  // hit.
  for (size_type i = size_type(first); i < mLength; ++i) {
    if (p[i] == aOld) p[i] = aNew;
  }
  return true;
}

template <typename CharT>
bool nsTAString_internal<CharT>::ReplaceChar(const CharT* aSet, CharT aNew) {
  // A null set gives -1 and returns below, so InUnitSet never receives it.
  const PRInt32 first = FindCharInSet(aSet);
  if (first < 0) return true;
  CharT* p = BeginWriting();
  if (!p) return false;
  for (size_type i = size_type(first); i < mLength; ++i) {
    if (InUnitSet(p[i], aSet)) p[i] = aNew;
  }
  return true;
}

template <typename CharT>
bool nsTAString_internal<CharT>::ReplaceSubstring(const self_type& aTarget, const self_type& aNew) {
  // An empty target matches everywhere without moving the search on, so the loops below would not
  // end.
  if (aTarget.IsEmpty()) return true;
  const PRInt32 first = Find(aTarget);
  if (first < 0) return true;
  // Measured, then built aside in one block: linear in size, and the
  // string stays as it was when memory runs out (the arguments may also
  // alias it).
  const size_type targetLength = aTarget.Length();
  const size_type newLength = aNew.Length();
  // Kept in 64 bits, because many replacements can outgrow a 32-bit length. Replacing "X" by "123"
  // in "aXbX" gives 4 - 1 + 3 = 6, then 6 - 1 + 3 = 8.
  uint64_t resultLength = mLength;
  // The search resumes behind each match, so matches do not overlap: "aa" is found once in "aaa".
  // Inserted text is not searched, because the string itself is still unchanged.
  for (PRInt32 at = first; at >= 0; at = Find(aTarget, PRInt32(size_type(at) + targetLength))) {
    resultLength = resultLength - targetLength + newLength;
  }
  if (resultLength > kMaxLength) return false;
  CharT* result = static_cast<CharT*>(NS_Alloc((size_t(resultLength) + 1) * sizeof(CharT)));
  if (!result) return false;
  CharT* out = result;
  size_type pos = 0;
  // Must visit the same matches as the measuring loop, since the block has been sized from that
  // count.
  for (PRInt32 at = first; at >= 0; at = Find(aTarget, PRInt32(pos))) {
    // The units between the previous match and this one are carried over as they are.
    const size_type kept = size_type(at) - pos;
    memcpy(out, mData + pos, size_t(kept) * sizeof(CharT));
    out += kept;
    if (newLength) memcpy(out, aNew.mData, size_t(newLength) * sizeof(CharT));
    out += newLength;
    pos = size_type(at) + targetLength;
  }
  // What follows the last match, possibly nothing but never less, as pos cannot pass mLength.
  memcpy(out, mData + pos, size_t(mLength - pos) * sizeof(CharT));
  // From here on aTarget and aNew may have changed if they alias this string, and they are no
  // longer needed. The text is copied, so the block is freed either way.
  const bool ok = ReplaceRaw(0, mLength, result, size_type(resultLength));
  NS_Free(result);
  return ok;
}

template <typename CharT>
bool nsTAString_internal<CharT>::ReplaceSubstring(const CharT* aTarget, const CharT* aNew) {
  nsTDependentString<CharT> target(aTarget);
  nsTDependentString<CharT> replacement(aNew);
  return ReplaceSubstring(target, replacement);
}

// ---------------------------------------------------------------------------
// Cutting and sizing

template <typename CharT>
bool nsTAString_internal<CharT>::Cut(index_type aCutStart, size_type aCutLength) {
  ClampRange(aCutStart, aCutLength);
  // An empty cut returns before ReplacePrep, which would copy a view for nothing.
  if (aCutLength == 0) return true;
  return ReplacePrep(aCutStart, aCutLength, 0);
}

template <typename CharT>
bool nsTAString_internal<CharT>::TruncateGeneral(size_type aNewLength) {
  if (aNewLength == 0) {
    // Own storage is kept for reuse and just marked empty, while a view is let go. Neither way
    // allocates, so truncating to 0 cannot fail.
    if (mFlags & (F_OWNED | F_FIXED)) {
      mLength = 0;
      mData[0] = 0;
      mFlags &= ~uint32_t(F_VOIDED);
    } else {
      Release();
    }
    return true;
  }
  // Never lengthens the text; a larger value counts as success and changes nothing.
  if (aNewLength >= mLength) return true;
  // Shortening a view to a length above 0 copies the kept part into new storage, so this can fail.
  return ReplacePrep(aNewLength, mLength - aNewLength, 0);
}

template <typename CharT>
bool nsTAString_internal<CharT>::SetLength(size_type aNewLength) {
  if (aNewLength <= mLength) return Truncate(aNewLength);
  size_type oldLength = mLength;
  if (!ReplacePrep(oldLength, 0, aNewLength - oldLength)) return false;
  // ReplacePrep leaves the gap unfilled, so the new units are zeroed to keep leftover memory
  // contents out of the text.
  memset(mData + oldLength, 0, size_t(aNewLength - oldLength) * sizeof(CharT));
  return true;
}

template <typename CharT>
bool nsTAString_internal<CharT>::SetCapacity(size_type aCapacity) {
  // A request below the current length is ignored; it does not cut the text.
  if (aCapacity < mLength) return true;
  return EnsureCapacity(aCapacity, mLength);
}

// Keeps the units [aStart, aStart + aLength) as the whole text.
template <typename CharT>
static bool KeepRange(nsTAString_internal<CharT>& aStr, uint32_t aStart, uint32_t aLength) {
  if (aStart == 0 && aLength == aStr.Length()) return true;
  if (aStart == 0) return aStr.Truncate(aLength);
  // The tail goes first, because cutting the head would shift its position. For " ab " with start
  // 1 and length 2 this cuts from 3 to the end and then one unit at 0. Cut clamps the oversized
  // length.
  return aStr.Cut(aLength + aStart, aStr.Length()) && aStr.Cut(0, aStart);
}

template <typename CharT>
bool nsTAString_internal<CharT>::Trim(const char* aSet, bool aLeading, bool aTrailing) {
  if (!aSet) return true;
  size_type start = 0, end = mLength;
  if (aLeading) {
    while (start < end && InSet(mData[start], aSet)) ++start;
  }
  // Stops at start, so a text made up entirely of trimmed characters ends with start == end and a
  // length of 0.
  if (aTrailing) {
    while (end > start && InSet(mData[end - 1], aSet)) --end;
  }
  // Returning here leaves an untrimmed view a view.
  if (start == 0 && end == mLength) return true;
  // Make the storage writable first so that the two cuts cannot fail
  // half-way.
  if (!BeginWriting()) return false;
  return KeepRange(*this, start, end - start);
}

template <typename CharT>
bool nsTAString_internal<CharT>::StripChars(const char* aSet) {
  if (!aSet) return true;
  size_type i = 0;
  while (i < mLength && !InSet(mData[i], aSet)) ++i;
  // With nothing to strip, no copy of a view is made.
  if (i == mLength) return true;
  CharT* p = BeginWriting();
  if (!p) return false;
  // out never runs ahead of i, so a unit is read before its place can be overwritten.
  size_type out = i;
  for (; i < mLength; ++i) {
    if (!InSet(p[i], aSet)) p[out++] = p[i];
  }
  // The text can only have become shorter, so setting the length and terminator directly is
  // enough.
  mLength = out;
  p[out] = 0;
  return true;
}

// Units before aOffset are kept even if they equal aChar: stripping 'X' from "aXbXc" with offset 2
// gives "aXbc".
template <typename CharT>
bool nsTAString_internal<CharT>::StripChar(CharT aChar, PRInt32 aOffset) {
  PRInt32 first = FindChar(aChar, aOffset);
  if (first < 0) return true;
  CharT* p = BeginWriting();
  if (!p) return false;
  size_type out = size_type(first);
  for (size_type i = out; i < mLength; ++i) {
    if (p[i] != aChar) p[out++] = p[i];
  }
  mLength = out;
  p[out] = 0;
  return true;
}

template <typename CharT>
bool nsTAString_internal<CharT>::StripWhitespace() {
  return StripChars(" \t\r\n");
}

template <typename CharT>
bool nsTAString_internal<CharT>::CompressWhitespace(bool aLeading, bool aTrailing) {
  if (mLength == 0) return true;
  CharT* p = BeginWriting();
  if (!p) return false;
  size_type out = 0;
  bool inRun = false;
  for (size_type i = 0; i < mLength; ++i) {
    if (IsStringWhitespace(UnitValue(p[i]))) {
      // Writes one plain space for a whole run, and also for a single tab or line break.
      if (!inRun) p[out++] = CharT(' ');
      inRun = true;
    } else {
      p[out++] = p[i];
      inRun = false;
    }
  }
  // Runs are already collapsed, so at most one space is left at either end. " \t a \n b " has
  // become " a b "; trimming both ends gives start 1, out 4 and the text "a b".
  size_type start = 0;
  if (aLeading && out && p[0] == CharT(' ')) start = 1;
  // The test against start keeps a lone space from being removed twice, which would make out -
  // start wrap.
  if (aTrailing && out > start && p[out - 1] == CharT(' ')) --out;
  if (start) memmove(p, p + start, size_t(out - start) * sizeof(CharT));
  mLength = out - start;
  p[mLength] = 0;
  return true;
}

// Takes ownership of a block that NS_Free can release, even when the text is too long, in which
// case the block is freed and the string becomes void. With an explicit length, the block must
// already hold a terminator at aLength, since none is written here. Null makes the string void.
template <typename CharT>
void nsTAString_internal<CharT>::Adopt(CharT* aData, size_type aLength) {
  if (!aData) {
    SetIsVoid(true);
    return;
  }
  if (aLength == kUnknownLength) {
    size_t n = TextLength(aData);
    // kUnknownLength doubles as the mark for "too long", which works as long as it is greater than
    // kMaxLength.
    aLength = n > kMaxLength ? kUnknownLength : uint32_t(n);
  }
  if (aLength > kMaxLength) {
    NS_Free(aData);
    SetIsVoid(true);
    return;
  }
  Release();
  mData = aData;
  mLength = aLength;
  // The true size of the block is not known, so the text length is taken as the capacity and the
  // next growth moves to a new block.
  mCapacity = aLength;
  mFlags = (mFlags & F_CLASS_FIXED) | F_TERMINATED | F_OWNED;
}

// The member bodies are in this source file, so another unit type would need its own instantiation
// here.
template class nsTAString_internal<char>;
template class nsTAString_internal<PRUnichar>;
