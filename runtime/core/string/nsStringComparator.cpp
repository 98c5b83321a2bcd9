// The default (exact) and ASCII case-insensitive unit comparators.

#include "nsStringComparator.h"

#include "nsStringUnits.h"

using nsStringUnits::FoldedValue;
using nsStringUnits::UnitValue;

// Compares code units by unsigned value, either exactly or with ASCII letters folded to lower
// case, and answers -1, 0 or 1 from the first difference. The range forms read exactly as far as
// the given length and ignore terminators, so callers settle differing lengths themselves.
template <typename CharT>
int nsTDefaultStringComparator<CharT>::operator()(const CharT* a, const CharT* b,
                                                  uint32_t aLength) const {
  for (uint32_t i = 0; i < aLength; ++i) {
    unsigned x = UnitValue(a[i]), y = UnitValue(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

template <typename CharT>
int nsTDefaultStringComparator<CharT>::operator()(CharT a, CharT b) const {
  unsigned x = UnitValue(a), y = UnitValue(b);
  return x == y ? 0 : (x < y ? -1 : 1);
}

template <typename CharT>
int nsTCaseInsensitiveStringComparator<CharT>::operator()(const CharT* a, const CharT* b,
                                                          uint32_t aLength) const {
  for (uint32_t i = 0; i < aLength; ++i) {
    // Folding also affects order: '_' (0x5F) sorts before 'K', which counts as 0x6B here, but
    // after it (0x4B) in the exact comparator.
    unsigned x = FoldedValue(a[i]), y = FoldedValue(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

template <typename CharT>
int nsTCaseInsensitiveStringComparator<CharT>::operator()(CharT a, CharT b) const {
  unsigned x = FoldedValue(a), y = FoldedValue(b);
  return x == y ? 0 : (x < y ? -1 : 1);
}

template class nsTDefaultStringComparator<char>;
template class nsTDefaultStringComparator<PRUnichar>;
template class nsTCaseInsensitiveStringComparator<char>;
template class nsTCaseInsensitiveStringComparator<PRUnichar>;
