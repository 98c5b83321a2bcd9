#ifndef nsIPrefLocalizedString_h__
#define nsIPrefLocalizedString_h__

// The text of a localized preference (a value that depends on the user's
// language, such as a list of reply prefixes). The object also answers
// nsISupportsString with the same text.

#include "nsISupports.h"

// {ae419e24-1dd1-11b2-b39a-d3e5e7073802}
#define NS_IPREFLOCALIZEDSTRING_IID \
  { 0xae419e24, 0x1dd1, 0x11b2, { 0xb3, 0x9a, 0xd3, 0xe5, 0xe7, 0x07, 0x38, 0x02 } }

#define NS_PREF_LOCALIZED_STRING_CONTRACTID "@orvex/pref-localized-string;1"
// {0e2a9d47-83c6-4f15-b2d8-6c1e5a9f3027}
#define NS_PREF_LOCALIZED_STRING_CID \
  { 0x0e2a9d47, 0x83c6, 0x4f15, { 0xb2, 0xd8, 0x6c, 0x1e, 0x5a, 0x9f, 0x30, 0x27 } }

class nsIPrefLocalizedString : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IPREFLOCALIZEDSTRING_IID)

  // A newly allocated, terminated copy of the text (free with NS_Free).
  NS_IMETHOD GetData(PRUnichar** aResult) = 0;
  // aData is terminated; null sets the empty text.
  NS_IMETHOD SetData(const PRUnichar* aData) = 0;
  // aLength units of aData (which may hold NULs and need not be terminated).
  NS_IMETHOD SetDataWithLength(PRUint32 aLength, const PRUnichar* aData) = 0;
  NS_IMETHOD ToString(PRUnichar** aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIPrefLocalizedString, NS_IPREFLOCALIZEDSTRING_IID)

#endif  // nsIPrefLocalizedString_h__
