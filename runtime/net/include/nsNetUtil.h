#ifndef nsNetUtil_h__
#define nsNetUtil_h__

// Helpers over the IO service.

#include "nsIIOService.h"
#include "nsIURI.h"
#include "nsNetError.h"
#include "nsStringFwd.h"

// Makes a URI from aSpec through the IO service of the running runtime
// (or aIOService when given); see nsIIOService::NewURI for the rules and
// the failures. NS_ERROR_NOT_INITIALIZED when no runtime runs and no
// service is given.
[[nodiscard]] nsresult NS_NewURI(nsIURI** aResult, const nsACString_internal& aSpec, const char* aCharset = nullptr,
                   nsIURI* aBaseURI = nullptr, nsIIOService* aIOService = nullptr);
[[nodiscard]] nsresult NS_NewURI(nsIURI** aResult, const char* aSpec, nsIURI* aBaseURI = nullptr,
                   nsIIOService* aIOService = nullptr);

// Makes a URI without the service manager: the same parser, for programs
// and tests that do not start the runtime.
[[nodiscard]] nsresult NS_NewURIDirect(nsIURI** aResult, const nsACString_internal& aSpec,
                         nsIURI* aBaseURI = nullptr);

#endif  // nsNetUtil_h__
