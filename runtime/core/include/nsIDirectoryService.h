#ifndef nsIDirectoryService_h__
#define nsIDirectoryService_h__

// An application's own answers for directory keys, handed to
// NS_InitORVEX2 and asked before the directory service's built-in ones.

#include "nsISupports.h"

class nsIFile;

#define NS_IDIRECTORYSERVICEPROVIDER_IID \
  { 0xfcc2e36d, 0xd40d, 0x49d2, { 0x9c, 0x04, 0x5a, 0xac, 0x52, 0x6d, 0xe2, 0x6e } }

class nsIDirectoryServiceProvider : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IDIRECTORYSERVICEPROVIDER_IID)

  // The location for aProp, or a failure status when the provider does
  // not know it. *aPersistent tells whether the answer may be cached.
  NS_IMETHOD GetFile(const char* aProp, PRBool* aPersistent, nsIFile** aResult) = 0;
};

#endif  // nsIDirectoryService_h__
