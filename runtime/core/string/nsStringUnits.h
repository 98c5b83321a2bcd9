#ifndef orvex_nsStringUnits_h__
#define orvex_nsStringUnits_h__

// Code-unit values shared by the string code: comparisons and searches
// order units by their unsigned value, and the case-insensitive forms fold
// ASCII letters only. Internal to the string code.

#include <type_traits>

namespace nsStringUnits {

template <typename CharT>
inline unsigned UnitValue(CharT aUnit) {
  return static_cast<unsigned>(static_cast<std::make_unsigned_t<CharT>>(aUnit));
}

// The unit's value with 'A'-'Z' made lower case.
template <typename CharT>
inline unsigned FoldedValue(CharT aUnit) {
  unsigned v = UnitValue(aUnit);
  return (v >= 'A' && v <= 'Z') ? v + ('a' - 'A') : v;
}

}  // namespace nsStringUnits

#endif  // orvex_nsStringUnits_h__
