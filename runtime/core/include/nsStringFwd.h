#ifndef nsStringFwd_h__
#define nsStringFwd_h__

// Forward declarations of the runtime's string classes. Include this header
// (not a hand-written "class nsACString_internal;") where only references or
// pointers to strings are needed: several string names are typedefs of
// templates over the code unit type.

#include <stdint.h>

#include "nsStringTypes.h"

template <typename CharT> class nsTAString_internal;
template <typename CharT> class nsTString;
template <typename CharT> class nsTFixedString;
template <typename CharT, uint32_t N> class nsTAutoString;
template <typename CharT> class nsTDependentString;
template <typename CharT> class nsTDependentSubstring;
template <typename CharT> class nsTLiteralString;
template <typename CharT> class nsTStringComparator;

// Number of code units of inline storage in the auto strings, terminator
// included: texts of up to 63 units need no heap.
constexpr uint32_t kAutoStringStorage = 64;

// 8-bit strings.
typedef nsTAString_internal<char> nsACString_internal;
typedef nsACString_internal nsACString;
typedef nsACString_internal nsCSubstring;
typedef nsTString<char> nsCString;
typedef nsTString<char> nsAFlatCString;
typedef nsTFixedString<char> nsFixedCString;
typedef nsTAutoString<char, kAutoStringStorage> nsCAutoString;
typedef nsTDependentString<char> nsDependentCString;
typedef nsTDependentSubstring<char> nsDependentCSubstring;
typedef nsTLiteralString<char> nsLiteralCString;
typedef nsTStringComparator<char> nsCStringComparator;

// 16-bit strings.
typedef nsTAString_internal<PRUnichar> nsAString_internal;
typedef nsAString_internal nsAString;
typedef nsAString_internal nsSubstring;
typedef nsTString<PRUnichar> nsString;
typedef nsTString<PRUnichar> nsAFlatString;
typedef nsTFixedString<PRUnichar> nsFixedString;
typedef nsTAutoString<PRUnichar, kAutoStringStorage> nsAutoString;
typedef nsTDependentString<PRUnichar> nsDependentString;
typedef nsTDependentSubstring<PRUnichar> nsDependentSubstring;
typedef nsTLiteralString<PRUnichar> nsLiteralString;
typedef nsTStringComparator<PRUnichar> nsStringComparator;

#endif  // nsStringFwd_h__
