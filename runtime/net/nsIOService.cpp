/*
 * Implements the IO service as a thin component over net::NewURIFromText, which does the parsing,
 * together with the constructor that the module table calls to create it.
 */
#include "nsIOService.h"

#include <new>

#include "nsIURI.h"
#include "nsString.h"
#include "nsURIObjects.h"

NS_IMPL_THREADSAFE_ISUPPORTS1(nsIOService, nsIIOService)

NS_IMETHODIMP nsIOService::NewURI(const nsACString_internal& aSpec, const char* /*aCharset*/,
                                  nsIURI* aBaseURI, nsIURI** aResult) {
  return net::NewURIFromText(std::string_view(aSpec.BeginReading(), aSpec.Length()), aBaseURI,
                             aResult);
}

nsresult nsIOServiceConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  if (aOuter) return NS_ERROR_NO_AGGREGATION;
  nsIOService* service = new (std::nothrow) nsIOService();
  if (!service) return NS_ERROR_OUT_OF_MEMORY;
  // This temporary reference keeps the object alive during QueryInterface. If the interface is
  // refused, the Release below destroys the object; otherwise the caller's reference remains.
  service->AddRef();
  nsresult rv = service->QueryInterface(aIID, aResult);
  service->Release();
  return rv;
}
