/*
 * Helpers that make a URI from text, either through the IO service or, in the direct variant, by
 * calling the parser's entry point without any service lookup.
 */
#include "nsNetUtil.h"

#include "nsCOMPtr.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"
#include "nsURIObjects.h"

nsresult NS_NewURI(nsIURI** aResult, const nsACString_internal& aSpec, const char* aCharset,
                   nsIURI* aBaseURI, nsIIOService* aIOService) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  // A service passed in by the caller saves the lookup; it is held for the length of the call.
  nsCOMPtr<nsIIOService> service = aIOService;
  if (!service) {
    nsresult rv = NS_OK;
    service = do_GetService(NS_IOSERVICE_CONTRACTID, &rv);
    if (NS_FAILED(rv)) return rv;
    if (!service) return NS_ERROR_NOT_AVAILABLE;
  }
  return service->NewURI(aSpec, aCharset, aBaseURI, aResult);
}

nsresult NS_NewURI(nsIURI** aResult, const char* aSpec, nsIURI* aBaseURI,
                   nsIIOService* aIOService) {
  if (!aSpec) return NS_ERROR_NULL_POINTER;
  // Wraps the caller's characters without copying them, so aSpec must stay valid until the call
  // returns.
  nsDependentCString urlText(aSpec);
  return NS_NewURI(aResult, urlText, nullptr, aBaseURI, aIOService);
}

nsresult NS_NewURIDirect(nsIURI** aResult, const nsACString_internal& aSpec, nsIURI* aBaseURI) {
  return net::NewURIFromText(std::string_view(aSpec.BeginReading(), aSpec.Length()), aBaseURI,
                             aResult);
}
