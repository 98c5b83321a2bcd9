#ifndef nsNetError_h__
#define nsNetError_h__

// Result codes of URL parsing (network module): text that cannot be parsed
// gives one of these, naming the reason. NS_ERROR_MALFORMED_URI (nsError.h)
// is what the IO service gives for a nested URL inside another, and what
// the URL classifier gives for a URI without a host.

#include "nsError.h"

// No scheme, and no base URI that the text could be relative to.
#define NS_ERROR_URL_MISSING_SCHEME NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0xC1)
// A URL of a scheme that needs a host ("http:", "https:", ...) has none.
#define NS_ERROR_URL_HOST_MISSING NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0xC2)
// Forbidden character in the host, IDNA failure, or a bad IPv4/IPv6 form.
#define NS_ERROR_URL_INVALID_HOST NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0xC3)
// A port that is no number or is above 65535.
#define NS_ERROR_URL_INVALID_PORT NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0xC4)
// URL text longer than the parser takes.
#define NS_ERROR_URL_TOO_LONG NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0xC5)
// A new scheme that does not start with a letter, or holds other than
// letters, digits, '+', '-' and '.'.
#define NS_ERROR_URL_INVALID_SCHEME NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0xC6)

#endif  // nsNetError_h__
