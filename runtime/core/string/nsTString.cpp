// The concrete string forms: owning strings, fixed-buffer strings and the
// dependent views.

#include "nsTString.h"

#include <string.h>

#include <type_traits>

// Gives the string classes their storage: a string can take its text through Assign, write into a
// caller's buffer, or view characters held elsewhere. The fixed-buffer constructors share one
// delegating constructor that records the buffer and sets F_CLASS_FIXED, which they test before
// touching memory. The dependent classes funnel their changes through RebindView, passing a
// pointer, a length and whether a terminator follows; CopyView falls back to Assign when the
// source no longer merely views its text. A failed Assign leaves the string void here.
template <typename CharT>
void nsTString<CharT>::InitFrom(const CharT* aData, size_type aLength) {
  if (!this->Assign(aData, aLength)) this->SetIsVoid(true);
}

template <typename CharT>
nsTFixedString<CharT>::nsTFixedString(LazyTag, CharT* aBuffer, size_type aStorageSize)
    : mFixedBuf(aBuffer), mFixedCapacity(aStorageSize ? aStorageSize - 1 : 0) {
  // With a null buffer or zero storage the flag stays clear, and the delegating constructors
  // return before writing.
  if (aBuffer && aStorageSize) this->mFlags |= base_type::F_CLASS_FIXED;
}

template <typename CharT>
nsTFixedString<CharT>::nsTFixedString(CharT* aBuffer, size_type aStorageSize)
    : nsTFixedString(LazyTag(), aBuffer, aStorageSize) {
  if (!(this->mFlags & base_type::F_CLASS_FIXED)) return;
  // The scan stops at the capacity, so an unterminated buffer is cut: with storage 8 it reads at
  // most indexes 0 to 6 and the zero lands at index 7 or earlier.
  size_type length = 0;
  while (length < mFixedCapacity && aBuffer[length]) ++length;
  aBuffer[length] = 0;
  this->mData = aBuffer;
  this->mLength = length;
  this->mCapacity = mFixedCapacity;
  this->mFlags |= base_type::F_FIXED | base_type::F_TERMINATED;
}

template <typename CharT>
nsTFixedString<CharT>::nsTFixedString(CharT* aBuffer, size_type aStorageSize, size_type aLength)
    : nsTFixedString(LazyTag(), aBuffer, aStorageSize) {
  if (!(this->mFlags & base_type::F_CLASS_FIXED)) return;
  // One slot is kept for the terminator: storage 8 and aLength 12 give length 7.
  if (aLength > mFixedCapacity) aLength = mFixedCapacity;
  aBuffer[aLength] = 0;
  this->mData = aBuffer;
  this->mLength = aLength;
  this->mCapacity = mFixedCapacity;
  this->mFlags |= base_type::F_FIXED | base_type::F_TERMINATED;
}

template <typename CharT>
void nsTDependentString<CharT>::Rebind(const CharT* aData) {
  if (!aData) {
    this->RebindView(this->EmptyBuffer(), 0, true);
    return;
  }
  size_t n = 0;
  while (aData[n]) ++n;
  // Checked while the count is still a size_t, before the cast to uint32_t below could drop high
  // bits.
  if (n > this->kMaxLength) {
    // Longer than any string may be: refuse rather than wrap the length.
    this->RebindView(this->EmptyBuffer(), 0, true);
    this->SetIsVoid(true);
    return;
  }
  this->RebindView(aData, uint32_t(n), true);
}

template <typename CharT>
void nsTDependentString<CharT>::Rebind(const CharT* aData, size_type aLength) {
  if (!aData) aLength = 0;
  // The terminated flag is set without looking, so the caller must guarantee a zero at
  // aData[aLength].
  this->RebindView(aData ? aData : this->EmptyBuffer(), aLength, true);
}

template <typename CharT>
void nsTDependentString<CharT>::CopyView(const self_type& aOther) {
  if (aOther.mFlags & (base_type::F_OWNED | base_type::F_FIXED)) {
    // aOther has been changed and owns its text now: copy the text.
    this->Release();
    if (!this->Assign(aOther)) this->SetIsVoid(true);
    return;
  }
  this->RebindView(aOther.mData, aOther.mLength, aOther.IsTerminated());
  // RebindView is not passed the void state, so it is carried over afterwards.
  if (aOther.IsVoid()) this->mFlags |= base_type::F_VOIDED;
}

template <typename CharT>
void nsTDependentSubstring<CharT>::Rebind(const substring_type& aStr, index_type aStart, size_type aLength) {
  size_type total = aStr.Length();
  if (aStart > total) aStart = total;
  // Clamping aStart first keeps this subtraction from wrapping. For total 10, start 7 and length
  // 5, the length becomes 3.
  if (aLength > total - aStart) aLength = total - aStart;
  // Only a view reaching the end of aStr can share its terminator; start 2 with length 3 of 10
  // cannot.
  bool terminated = aStart + aLength == total && aStr.IsTerminated();
  this->RebindView(aStr.Data() + aStart, aLength, terminated);
}

template <typename CharT>
void nsTDependentSubstring<CharT>::Rebind(const CharT* aData, size_type aLength) {
  if (!aData) {
    this->RebindView(this->EmptyBuffer(), 0, true);
    return;
  }
  // Nothing is known about the character after the range, so the view is not marked terminated.
  this->RebindView(aData, aLength, false);
}

template <typename CharT>
void nsTDependentSubstring<CharT>::CopyView(const self_type& aOther) {
  if (aOther.mFlags & (base_type::F_OWNED | base_type::F_FIXED)) {
    this->Release();
    if (!this->Assign(aOther)) this->SetIsVoid(true);
    return;
  }
  this->RebindView(aOther.mData, aOther.mLength, aOther.IsTerminated());
}

template <typename CharT>
nsTString<CharT> PromiseFlatStringOf(const nsTAString_internal<CharT>& aStr) {
  if (aStr.IsTerminated()) {
    return nsTString<CharT>(aStr.Data(), aStr.Length(), nsTString<CharT>::F_TERMINATED);
  }
  return nsTString<CharT>(aStr);
}

// The member definitions live in this source file, so another character type would need its own
// instantiations here.
template class nsTString<char>;
template class nsTString<PRUnichar>;
template class nsTFixedString<char>;
template class nsTFixedString<PRUnichar>;
template class nsTDependentString<char>;
template class nsTDependentString<PRUnichar>;
template class nsTDependentSubstring<char>;
template class nsTDependentSubstring<PRUnichar>;
template nsTString<char> PromiseFlatStringOf(const nsTAString_internal<char>&);
template nsTString<PRUnichar> PromiseFlatStringOf(const nsTAString_internal<PRUnichar>&);
