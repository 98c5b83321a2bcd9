#ifndef nsString_h__
#define nsString_h__

// The runtime's strings, in one include: the 8-bit forms (nsACString_internal,
// nsCString, nsCAutoString, nsFixedCString, nsDependentCString,
// nsDependentCSubstring, NS_LITERAL_CSTRING), the 16-bit forms
// (nsAString_internal, nsString, nsAutoString, nsFixedString,
// nsDependentString, nsDependentSubstring, NS_LITERAL_STRING), the
// comparators and the string functions. nsTAString.h holds the contract
// every form shares, nsTString.h the forms themselves.

#include "nsStringFwd.h"
#include "nsStringComparator.h"
#include "nsTAString.h"
#include "nsTString.h"
#include "nsReadableUtils.h"
#include "nsMemory.h"

#endif  // nsString_h__
