#ifndef mailsubject_nsLocalizedPreference_h__
#define mailsubject_nsLocalizedPreference_h__

// Reading a localized text preference with a fallback.

#include "nsStringFwd.h"
#include "nscore.h"

class nsIPrefBranch;

// aResult becomes the text of the preference aName of aBranch (the
// preferences service's root branch when aBranch is null) read as an
// nsIPrefLocalizedString, or a copy of aFallback when that cannot be had
// (no such preference, another type, or no preferences service).
// NS_ERROR_INVALID_ARG when aName is null; NS_OK otherwise.
nsresult NS_GetLocalizedUnicharPreferenceWithDefault(nsIPrefBranch* aBranch, const char* aName,
                                                     const nsAString_internal& aFallback,
                                                     nsAString_internal& aResult);

#endif  // mailsubject_nsLocalizedPreference_h__
