#ifndef nsIUrlClassifierUtils_h__
#define nsIUrlClassifierUtils_h__

// The URL classifier's key maker: turns a URI into the canonical lookup key
// of the classifier's lists.

#include "nsISupports.h"
#include "nsStringFwd.h"

class nsIURI;

// {e4f0e59c-b922-48b0-a7b6-1735c1f96fed}
#define NS_IURLCLASSIFIERUTILS_IID \
  { 0xe4f0e59c, 0xb922, 0x48b0, { 0xa7, 0xb6, 0x17, 0x35, 0xc1, 0xf9, 0x6f, 0xed } }

class nsIUrlClassifierUtils : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IURLCLASSIFIERUTILS_IID)

  // Appends the canonical host and then the canonical path of aURI (of its
  // innermost URI, for a nested one) to aKey. NS_ERROR_MALFORMED_URI
  // (0x804B000A) when the URI has no host, NS_ERROR_NULL_POINTER when aURI
  // is null; aKey is then untouched. A failing path accessor gives its own
  // status, with the canonical host already appended.
  NS_IMETHOD GetKeyForURI(nsIURI* aURI, nsACString_internal& aKey) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIUrlClassifierUtils, NS_IURLCLASSIFIERUTILS_IID)

#endif  // nsIUrlClassifierUtils_h__
