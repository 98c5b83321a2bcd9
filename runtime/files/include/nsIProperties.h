#ifndef nsIProperties_h__
#define nsIProperties_h__

// A set of named objects.

#include "nsISupports.h"

#define NS_IPROPERTIES_IID \
  { 0x0927fa46, 0x6b27, 0x49d8, { 0x98, 0xff, 0xb8, 0xaf, 0xd6, 0x31, 0x1b, 0x84 } }

class nsIProperties : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IPROPERTIES_IID)

  // The object named aProp queried for aIID (NS_ERROR_FAILURE when there
  // is none).
  NS_IMETHOD Get(const char* aProp, REFNSIID aIID, void** aResult) = 0;
  NS_IMETHOD Set(const char* aProp, nsISupports* aValue) = 0;
  NS_IMETHOD Has(const char* aProp, PRBool* aResult) = 0;
  NS_IMETHOD Undefine(const char* aProp) = 0;
};

#endif  // nsIProperties_h__
