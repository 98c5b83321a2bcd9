#ifndef nsISupportsPrimitives_h__
#define nsISupportsPrimitives_h__

// A 16-bit text wrapped in a component object, so that it can travel where
// an nsISupports is expected (preference values, lists of objects).

#include "nsISupports.h"
#include "nsStringFwd.h"

// {d79dc970-4a1c-11d3-9890-006008962422}
#define NS_ISUPPORTSSTRING_IID \
  { 0xd79dc970, 0x4a1c, 0x11d3, { 0x98, 0x90, 0x00, 0x60, 0x08, 0x96, 0x24, 0x22 } }

#define NS_SUPPORTS_STRING_CONTRACTID "@orvex/supports-string;1"
// {5c7f3a1e-2b84-4d0e-9f61-8a3c2e7d4b19}
#define NS_SUPPORTS_STRING_CID \
  { 0x5c7f3a1e, 0x2b84, 0x4d0e, { 0x9f, 0x61, 0x8a, 0x3c, 0x2e, 0x7d, 0x4b, 0x19 } }

class nsISupportsString : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISUPPORTSSTRING_IID)

  // aData becomes a copy of the text (NS_ERROR_OUT_OF_MEMORY leaves it
  // unchanged).
  NS_IMETHOD GetData(nsAString_internal& aData) = 0;
  NS_IMETHOD SetData(const nsAString_internal& aData) = 0;
  // A newly allocated, terminated copy of the text (free with NS_Free).
  NS_IMETHOD ToString(PRUnichar** aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsISupportsString, NS_ISUPPORTSSTRING_IID)

#endif  // nsISupportsPrimitives_h__
