#ifndef nsTString_h__
#define nsTString_h__

// The concrete string forms over nsTAString_internal (see nsTAString.h for
// the contract they share):
//
//   nsTString<CharT>            nsCString / nsString: owns its text (heap),
//                               always terminated, get() gives a C string.
//                               Copyable (deep copy). Movable. Its bytes may
//                               be relocated by memcpy (it never points into
//                               itself), which the hash table relies on.
//   nsTFixedString<CharT>       nsFixedCString / nsFixedString: uses a buffer
//                               that the caller provides while the text fits,
//                               the heap beyond. Not copyable.
//   nsTAutoString<CharT, N>     nsCAutoString / nsAutoString: a fixed string
//                               with N units of inline storage (terminator
//                               included), so texts of up to N - 1 units need
//                               no heap. Copyable (copies the text).
//   nsTDependentString<CharT>   nsDependentCString / nsDependentString: a
//                               view of a terminated text owned elsewhere.
//   nsTDependentSubstring<CharT> nsDependentCSubstring / nsDependentSubstring:
//                               a view of any run of units (not terminated).
//   nsTLiteralString<CharT>     nsLiteralCString / nsLiteralString: a view of
//                               a string literal, its length taken from the
//                               array (embedded NULs kept).
//
// Views are copyable (the copy views the same text); changing a view first
// copies the text into storage of its own, never into the viewed text.
// Constructors cannot report failure: a copy that cannot get memory leaves
// the new string void (IsVoid()) and empty.

#include "nsTAString.h"

template <typename CharT>
class nsTString : public nsTAString_internal<CharT> {
  typedef nsTAString_internal<CharT> base_type;

 public:
  typedef nsTString<CharT> self_type;
  typedef nsTAString_internal<CharT> substring_type;
  typedef uint32_t size_type;
  using base_type::kUnknownLength;

  nsTString() = default;
  explicit nsTString(const CharT* aData, size_type aLength = kUnknownLength) { InitFrom(aData, aLength); }
  explicit nsTString(CharT aChar) { InitFrom(&aChar, 1); }
  nsTString(const self_type& aStr) : base_type() { InitFrom(aStr.Data(), aStr.Length()); }
  nsTString(const substring_type& aStr) { InitFrom(aStr.Data(), aStr.Length()); }
  nsTString(self_type&& aStr) noexcept { this->MoveFrom(aStr); }

  self_type& operator=(const self_type& aStr) { (void)this->Assign(aStr); return *this; }
  self_type& operator=(const substring_type& aStr) { (void)this->Assign(aStr); return *this; }
  self_type& operator=(self_type&& aStr) noexcept {
    if (this != &aStr) this->MoveFrom(aStr);
    return *this;
  }
  self_type& operator=(const CharT* aData) { (void)this->Assign(aData); return *this; }
  self_type& operator=(CharT aChar) { (void)this->Assign(aChar); return *this; }

  // The text as a NUL-terminated C string (valid until the next change).
  const CharT* get() const { return this->mData; }

 protected:
  // A view of a terminated text (dependent forms, PromiseFlat).
  nsTString(const CharT* aData, size_type aLength, uint32_t aFlags) : base_type(aData, aLength, aFlags) {}
  void InitFrom(const CharT* aData, size_type aLength);

  template <typename T>
  friend nsTString<T> PromiseFlatStringOf(const nsTAString_internal<T>& aStr);
};

template <typename CharT>
class nsTFixedString : public nsTString<CharT> {
  typedef nsTString<CharT> base_type;

 public:
  typedef nsTFixedString<CharT> self_type;
  typedef nsTAString_internal<CharT> substring_type;
  typedef uint32_t size_type;

  // aBuffer holds aStorageSize units (terminator included) and a
  // NUL-terminated text, which becomes the string's text. When no NUL is
  // found in the buffer, its last unit is made the terminator.
  nsTFixedString(CharT* aBuffer, size_type aStorageSize);
  // aBuffer holds aLength units of text (aLength < aStorageSize); a NUL is
  // written after them.
  nsTFixedString(CharT* aBuffer, size_type aStorageSize, size_type aLength);

  nsTFixedString(const self_type&) = delete;
  self_type& operator=(const self_type& aStr) { (void)this->Assign(aStr); return *this; }
  self_type& operator=(const substring_type& aStr) { (void)this->Assign(aStr); return *this; }
  self_type& operator=(const CharT* aData) { (void)this->Assign(aData); return *this; }
  self_type& operator=(CharT aChar) { (void)this->Assign(aChar); return *this; }

 protected:
  // Records the buffer without reading or writing it; the string is empty
  // and takes the buffer into use on its first change (auto strings).
  struct LazyTag {};
  nsTFixedString(LazyTag, CharT* aBuffer, size_type aStorageSize);

  template <typename T> friend class nsTAString_internal;

  CharT* mFixedBuf;
  size_type mFixedCapacity;  // units, terminator not counted
};

template <typename CharT, uint32_t N>
class nsTAutoString : public nsTFixedString<CharT> {
  static_assert(N >= 2, "an auto string needs room for one unit and the terminator");
  typedef nsTFixedString<CharT> base_type;

 public:
  typedef nsTAutoString<CharT, N> self_type;
  typedef nsTAString_internal<CharT> substring_type;
  typedef uint32_t size_type;
  static constexpr size_type kStorageSize = N;

  nsTAutoString() : base_type(typename base_type::LazyTag(), mStorage, N) {}
  explicit nsTAutoString(const CharT* aData, size_type aLength = substring_type::kUnknownLength)
      : nsTAutoString() { InitCopy(aData, aLength); }
  explicit nsTAutoString(CharT aChar) : nsTAutoString() { InitCopy(&aChar, 1); }
  nsTAutoString(const self_type& aStr) : nsTAutoString() { InitCopy(aStr.Data(), aStr.Length()); }
  nsTAutoString(const substring_type& aStr) : nsTAutoString() { InitCopy(aStr.Data(), aStr.Length()); }

  self_type& operator=(const self_type& aStr) { (void)this->Assign(aStr); return *this; }
  self_type& operator=(const substring_type& aStr) { (void)this->Assign(aStr); return *this; }
  self_type& operator=(const CharT* aData) { (void)this->Assign(aData); return *this; }
  self_type& operator=(CharT aChar) { (void)this->Assign(aChar); return *this; }

 private:
  void InitCopy(const CharT* aData, size_type aLength) {
    if (!this->Assign(aData, aLength)) this->SetIsVoid(true);
  }
  CharT mStorage[N];
};

template <typename CharT>
class nsTDependentString : public nsTString<CharT> {
  typedef nsTString<CharT> base_type;

 public:
  typedef nsTDependentString<CharT> self_type;
  typedef uint32_t size_type;

  nsTDependentString() = default;
  // aData is NUL-terminated (null: the empty string).
  explicit nsTDependentString(const CharT* aData) { Rebind(aData); }
  // aData[aLength] must be a NUL unit.
  nsTDependentString(const CharT* aData, size_type aLength) { Rebind(aData, aLength); }
  // [aStart, aEnd) followed by a NUL unit at aEnd.
  // An end before the start gives the empty string.
  nsTDependentString(const CharT* aStart, const CharT* aEnd) {
    if (aEnd >= aStart) Rebind(aStart, size_type(aEnd - aStart));
  }
  nsTDependentString(const self_type& aOther) : base_type() { CopyView(aOther); }
  self_type& operator=(const self_type& aOther) {
    if (this != &aOther) CopyView(aOther);
    return *this;
  }

  void Rebind(const CharT* aData);
  void Rebind(const CharT* aData, size_type aLength);

 private:
  void CopyView(const self_type& aOther);
};

template <typename CharT>
class nsTDependentSubstring : public nsTAString_internal<CharT> {
  typedef nsTAString_internal<CharT> base_type;

 public:
  typedef nsTDependentSubstring<CharT> self_type;
  typedef nsTAString_internal<CharT> substring_type;
  typedef uint32_t size_type;
  typedef uint32_t index_type;

  nsTDependentSubstring() = default;
  // The units [aStart, aStart + aLength) of aStr, clamped to aStr.
  nsTDependentSubstring(const substring_type& aStr, index_type aStart,
                        size_type aLength = substring_type::kUnknownLength) {
    Rebind(aStr, aStart, aLength);
  }
  nsTDependentSubstring(const CharT* aData, size_type aLength) { Rebind(aData, aLength); }
  // An end before the start gives the empty string.
  nsTDependentSubstring(const CharT* aStart, const CharT* aEnd) {
    if (aEnd >= aStart) Rebind(aStart, size_type(aEnd - aStart));
  }
  nsTDependentSubstring(const self_type& aOther) : base_type() { CopyView(aOther); }
  self_type& operator=(const self_type& aOther) {
    if (this != &aOther) CopyView(aOther);
    return *this;
  }

  void Rebind(const substring_type& aStr, index_type aStart,
              size_type aLength = substring_type::kUnknownLength);
  void Rebind(const CharT* aData, size_type aLength);

 private:
  void CopyView(const self_type& aOther);
};

template <typename CharT>
class nsTLiteralString : public nsTDependentString<CharT> {
 public:
  template <size_t N>
  explicit nsTLiteralString(const CharT (&aStr)[N]) : nsTDependentString<CharT>(aStr, uint32_t(N - 1)) {}
};

extern template class nsTString<char>;
extern template class nsTString<PRUnichar>;
extern template class nsTFixedString<char>;
extern template class nsTFixedString<PRUnichar>;
extern template class nsTDependentString<char>;
extern template class nsTDependentString<PRUnichar>;
extern template class nsTDependentSubstring<char>;
extern template class nsTDependentSubstring<PRUnichar>;

// A terminated string with the text of aStr: a view when aStr is already
// terminated, otherwise a copy (void when memory runs out). Valid while aStr
// is unchanged.
template <typename CharT>
nsTString<CharT> PromiseFlatStringOf(const nsTAString_internal<CharT>& aStr);
inline nsCString PromiseFlatCString(const nsACString_internal& aStr) { return PromiseFlatStringOf(aStr); }
inline nsString PromiseFlatString(const nsAString_internal& aStr) { return PromiseFlatStringOf(aStr); }

// Views of parts of a string, clamped to it.
template <typename CharT>
inline nsTDependentSubstring<CharT> Substring(const nsTAString_internal<CharT>& aStr, uint32_t aStart,
                                              uint32_t aLength = UINT32_MAX) {
  return nsTDependentSubstring<CharT>(aStr, aStart, aLength);
}
template <typename CharT>
inline nsTDependentSubstring<CharT> Substring(const CharT* aStart, const CharT* aEnd) {
  return nsTDependentSubstring<CharT>(aStart, aEnd);
}
template <typename CharT>
inline nsTDependentSubstring<CharT> StringHead(const nsTAString_internal<CharT>& aStr, uint32_t aCount) {
  return nsTDependentSubstring<CharT>(aStr, 0, aCount);
}
template <typename CharT>
inline nsTDependentSubstring<CharT> StringTail(const nsTAString_internal<CharT>& aStr, uint32_t aCount) {
  uint32_t len = aStr.Length();
  return nsTDependentSubstring<CharT>(aStr, aCount < len ? len - aCount : 0, aCount);
}

// Literals. The length comes from the array, so "a\0b" is three units.
#define NS_LITERAL_CSTRING(s) nsLiteralCString(s)
#define NS_NAMED_LITERAL_CSTRING(name, s) const nsLiteralCString name(s)
#define NS_LITERAL_STRING(s) nsLiteralString(u"" s)
#define NS_NAMED_LITERAL_STRING(name, s) const nsLiteralString name(u"" s)

#endif  // nsTString_h__
