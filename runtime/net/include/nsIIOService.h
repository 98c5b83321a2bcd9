#ifndef nsIIOService_h__
#define nsIIOService_h__

// The IO service: makes URI objects from URL text.
//
// URL text is parsed the way web browsers parse it: leading and trailing
// spaces and control bytes are dropped, tabs and newlines removed, '\' read
// as '/' in the special schemes (http, https, ws, wss, ftp, file), dot
// segments resolved, hosts percent-decoded, converted to ASCII (IDNA) and
// lower-cased, IPv4 number forms ("0x7f.1") rewritten as dotted quads, and
// the default port dropped. "view-source:" URLs are nested URIs
// (nsINestedURI) whose inner URI is the URL after the prefix.

#include "nsISupports.h"
#include "nsStringFwd.h"

class nsIURI;

#define NS_IOSERVICE_CONTRACTID "@orvex/network/io-service;1"

// {be63138a-54b5-4af9-81b4-27c3bfe69304}
#define NS_IOSERVICE_CID \
  { 0xbe63138a, 0x54b5, 0x4af9, { 0x81, 0xb4, 0x27, 0xc3, 0xbf, 0xe6, 0x93, 0x04 } }

// {437a8f23-1820-4038-b630-8cf8f389a4ce}
#define NS_IIOSERVICE_IID \
  { 0x437a8f23, 0x1820, 0x4038, { 0xb6, 0x30, 0x8c, 0xf8, 0xf3, 0x89, 0xa4, 0xce } }

class nsIIOService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IIOSERVICE_IID)

  // Parses aSpec (UTF-8), relative to aBaseURI when it is not null, and
  // stores a counted reference to the new URI in *aResult. aCharset is
  // accepted for callers that pass one; the text is always read as UTF-8.
  // Failures leave *aResult null: NS_ERROR_NULL_POINTER without aResult,
  // the NS_ERROR_URL_* codes of nsNetError.h for text that is no URL,
  // NS_ERROR_MALFORMED_URI for a "view-source:" URL inside another one,
  // NS_ERROR_OUT_OF_MEMORY.
  NS_IMETHOD NewURI(const nsACString_internal& aSpec, const char* aCharset, nsIURI* aBaseURI,
                    nsIURI** aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIIOService, NS_IIOSERVICE_IID)

#endif  // nsIIOService_h__
