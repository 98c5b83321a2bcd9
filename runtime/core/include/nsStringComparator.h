#ifndef nsStringComparator_h__
#define nsStringComparator_h__

// Comparators for the strings' Equals, Compare, FindInReadable and the
// StringBeginsWith family. The default one compares code units exactly;
// the case-insensitive one folds ASCII 'A'-'Z' to 'a'-'z' and leaves every
// other unit (bytes 0x80 and above, non-ASCII UTF-16 units) as it is.
//
// Comparators hold no state; copies are fine.

#include <stdint.h>

#include "nsStringTypes.h"

template <typename CharT>
class nsTStringComparator {
 public:
  virtual ~nsTStringComparator() = default;
  // Compares aLength units of a and b: negative, 0 or positive.
  virtual int operator()(const CharT* a, const CharT* b, uint32_t aLength) const = 0;
  // Compares two single units: negative, 0 or positive.
  virtual int operator()(CharT a, CharT b) const = 0;
};

template <typename CharT>
class nsTDefaultStringComparator : public nsTStringComparator<CharT> {
 public:
  int operator()(const CharT* a, const CharT* b, uint32_t aLength) const override;
  int operator()(CharT a, CharT b) const override;
};

template <typename CharT>
class nsTCaseInsensitiveStringComparator : public nsTStringComparator<CharT> {
 public:
  int operator()(const CharT* a, const CharT* b, uint32_t aLength) const override;
  int operator()(CharT a, CharT b) const override;
};

typedef nsTDefaultStringComparator<char> nsDefaultCStringComparator;
typedef nsTDefaultStringComparator<PRUnichar> nsDefaultStringComparator;
typedef nsTCaseInsensitiveStringComparator<char> nsCaseInsensitiveCStringComparator;
typedef nsTCaseInsensitiveStringComparator<PRUnichar> nsCaseInsensitiveStringComparator;

extern template class nsTDefaultStringComparator<char>;
extern template class nsTDefaultStringComparator<PRUnichar>;
extern template class nsTCaseInsensitiveStringComparator<char>;
extern template class nsTCaseInsensitiveStringComparator<PRUnichar>;

#endif  // nsStringComparator_h__
