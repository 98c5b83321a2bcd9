#ifndef nsINestedURI_h__
#define nsINestedURI_h__

// A URI that wraps another one, such as "view-source:http://a.com/": its
// inner URI is the wrapped URL. The outer URI answers nsIURI too; its URL text
// is the whole text, and it has no host of its own.

#include "nsIURI.h"

// {6de2c874-796c-46bf-b57f-0d7bd7d6cab0}
#define NS_INESTEDURI_IID \
  { 0x6de2c874, 0x796c, 0x46bf, { 0xb5, 0x7f, 0x0d, 0x7b, 0xd7, 0xd6, 0xca, 0xb0 } }

class nsINestedURI : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_INESTEDURI_IID)

  // A counted reference to the URI directly inside this one.
  NS_IMETHOD GetInnerURI(nsIURI** aInnerURI) = 0;
  // A counted reference to the innermost URI: the inner URI of the inner
  // URI, and so on, down to one that is not nested.
  NS_IMETHOD GetInnermostURI(nsIURI** aInnermostURI) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsINestedURI, NS_INESTEDURI_IID)

// Declares every nsINestedURI method in a class that implements them.
#define NS_DECL_NSINESTEDURI                                                  \
  NS_IMETHOD GetInnerURI(nsIURI** aInnerURI) override;                        \
  NS_IMETHOD GetInnermostURI(nsIURI** aInnermostURI) override;

#endif  // nsINestedURI_h__
