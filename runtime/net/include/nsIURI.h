#ifndef nsIURI_h__
#define nsIURI_h__

// A parsed URL. Made by the IO service (nsIIOService::NewURI, or
// NS_NewURI); its parts are changed through nsIURL (nsIURL.h), which the
// IO service's URIs answer to. Every accessor writes into its out
// string (replacing what was there) and returns NS_OK; a null out pointer
// gives NS_ERROR_NULL_POINTER, a string that cannot grow
// NS_ERROR_OUT_OF_MEMORY.

#include "nsISupports.h"
#include "nsStringFwd.h"

// {0f44853a-308c-4f37-bd85-29be20a038fc}
#define NS_IURI_IID \
  { 0x0f44853a, 0x308c, 0x4f37, { 0xbd, 0x85, 0x29, 0xbe, 0x20, 0xa0, 0x38, 0xfc } }

class nsIURI : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IURI_IID)

  // The whole URL as text, normalized ("HTTP://A.com" gives "http://a.com/").
  NS_IMETHOD GetSpec(nsACString_internal& aSpec) = 0;
  // Lower-case scheme without ':'.
  NS_IMETHOD GetScheme(nsACString_internal& aScheme) = 0;
  // The host in ASCII form: lower case, IDNA labels as "xn--", IPv4 as a
  // dotted quad, IPv6 in brackets. Empty when the URL has no host
  // ("about:blank") or an empty one ("file:///etc").
  NS_IMETHOD GetAsciiHost(nsACString_internal& aHost) = 0;
  // The host for display, in UTF-8: "xn--" labels are shown in Unicode.
  NS_IMETHOD GetHost(nsACString_internal& aHost) = 0;
  // The port, or -1 when there is none or it is the scheme's default.
  NS_IMETHOD GetPort(PRInt32* aPort) = 0;
  // Path, query and fragment, as the URL has them ("/a/b?q#f"). For URLs
  // without a hierarchy ("mailto:x@y") the text after the scheme.
  NS_IMETHOD GetPath(nsACString_internal& aPath) = 0;
  // The URL as text without its fragment.
  NS_IMETHOD GetSpecIgnoringRef(nsACString_internal& aSpec) = 0;
  // Whether the scheme is aScheme (ASCII, any case).
  NS_IMETHOD SchemeIs(const char* aScheme, PRBool* aResult) = 0;
  // Whether aOther has the same URL text (GetSpec).
  NS_IMETHOD Equals(nsIURI* aOther, PRBool* aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIURI, NS_IURI_IID)

// Declares every nsIURI method in a class that implements them.
#define NS_DECL_NSIURI                                                        \
  NS_IMETHOD GetSpec(nsACString_internal& aSpec) override;                    \
  NS_IMETHOD GetScheme(nsACString_internal& aScheme) override;                \
  NS_IMETHOD GetAsciiHost(nsACString_internal& aHost) override;               \
  NS_IMETHOD GetHost(nsACString_internal& aHost) override;                    \
  NS_IMETHOD GetPort(PRInt32* aPort) override;                                \
  NS_IMETHOD GetPath(nsACString_internal& aPath) override;                    \
  NS_IMETHOD GetSpecIgnoringRef(nsACString_internal& aSpec) override;         \
  NS_IMETHOD SchemeIs(const char* aScheme, PRBool* aResult) override;         \
  NS_IMETHOD Equals(nsIURI* aOther, PRBool* aResult) override;

#endif  // nsIURI_h__
