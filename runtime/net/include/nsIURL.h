#ifndef nsIURL_h__
#define nsIURL_h__

// A URI whose parts can be read and changed one by one. The URIs that the
// IO service makes for URL text answer to it through QueryInterface (a
// "view-source:" URI does not: its inner URI does). Each setter changes
// its part the way a web page's URL object does, by the URL standard's
// rules:
//   - NS_OK when the part was set, and also when the rules keep the URL as
//     it is: a special scheme ("http", "file", ...) cannot be changed to a
//     non-special one or back, a URL without a host (or with an empty host,
//     or a file URL) has no username, password or port, an opaque path
//     ("mailto:x") cannot be set and gains no host.
//   - A failure status when the value cannot be used, and the URI is left
//     as it was (SetHostPort excepted, below).
// Values are UTF-8; tabs and newlines in them are dropped (but kept,
// encoded, in a username or password). The objects are not locked: a URI
// that one thread changes must not be used by another at the same time.
//
// The getters fill their out string (replacing what was there) and return
// NS_OK, or NS_ERROR_OUT_OF_MEMORY when it cannot grow.

#include "nsIURI.h"

// {3b9e2d71-5c48-4a0f-8d26-91f4e7a3c5b8}
#define NS_IURL_IID \
  { 0x3b9e2d71, 0x5c48, 0x4a0f, { 0x8d, 0x26, 0x91, 0xf4, 0xe7, 0xa3, 0xc5, 0xb8 } }

class nsIURL : public nsIURI {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IURL_IID)

  // Percent-encoded username and password; empty when there is none.
  NS_IMETHOD GetUsername(nsACString_internal& aUsername) = 0;
  NS_IMETHOD GetPassword(nsACString_internal& aPassword) = 0;
  // The ASCII host and, when there is one that is not the scheme's
  // default, ":port" ("a.com:8080").
  NS_IMETHOD GetHostPort(nsACString_internal& aHostPort) = 0;
  // The path alone ("/a/b"), without query and fragment.
  NS_IMETHOD GetFilePath(nsACString_internal& aFilePath) = 0;
  // Query without '?' and fragment without '#'; empty when there is none.
  NS_IMETHOD GetQuery(nsACString_internal& aQuery) = 0;
  NS_IMETHOD GetRef(nsACString_internal& aRef) = 0;

  // The whole URL, parsed afresh; the parse's failure status when it is no
  // URL, NS_ERROR_MALFORMED_URI for a "view-source:" URL (which is made by
  // NS_NewURI as a nested URI of its own).
  NS_IMETHOD SetSpec(const nsACString_internal& aSpec) = 0;
  // The scheme, without ':' (text from a ':' on is ignored; "HTTPS" is
  // lower-cased). NS_ERROR_URL_INVALID_SCHEME for a scheme that does not
  // start with a letter or holds other than letters, digits, '+', '-', '.';
  // NS_ERROR_MALFORMED_URI for "view-source".
  NS_IMETHOD SetScheme(const nsACString_internal& aScheme) = 0;
  // Percent-encoded as needed; "" removes it.
  NS_IMETHOD SetUsername(const nsACString_internal& aUsername) = 0;
  NS_IMETHOD SetPassword(const nsACString_internal& aPassword) = 0;
  // The host, then optionally ":port"; text from '/', '?', '#' on (and '\'
  // for special URLs) is ignored, and the port ends at its first non-digit.
  // A valid host with a port that is empty, no number or above 65535 is
  // set and the port kept; the result is then NS_ERROR_URL_INVALID_PORT.
  // The empty host is refused (NS_ERROR_URL_HOST_MISSING) by special URLs
  // but file URLs ("localhost" is empty there too), and by any URL with a
  // username, password or port. A file URL takes no port.
  NS_IMETHOD SetHostPort(const nsACString_internal& aHostPort) = 0;
  // The host alone, by the same rules; a value with a port is refused
  // (NS_ERROR_URL_INVALID_HOST).
  NS_IMETHOD SetHost(const nsACString_internal& aHost) = 0;
  // 0 to 65535 sets the port (the scheme's default removes it), -1 removes
  // it; anything else is NS_ERROR_URL_INVALID_PORT.
  NS_IMETHOD SetPort(PRInt32 aPort) = 0;
  // The port from text: its leading digits ("8080/x" gives 8080); "" removes
  // it; no leading digit or a number above 65535 is NS_ERROR_URL_INVALID_PORT.
  NS_IMETHOD SetPortText(const nsACString_internal& aPort) = 0;
  // The path: dot segments resolved, '?' and '#' encoded; a path without a
  // leading '/' gets one.
  NS_IMETHOD SetFilePath(const nsACString_internal& aFilePath) = 0;
  // One leading '?' (or '#') is dropped; "" removes the query (fragment),
  // "?" ("#") leaves it empty but present.
  NS_IMETHOD SetQuery(const nsACString_internal& aQuery) = 0;
  NS_IMETHOD SetRef(const nsACString_internal& aRef) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIURL, NS_IURL_IID)

// Declares every nsIURL method in a class that implements them.
#define NS_DECL_NSIURL                                                        \
  NS_IMETHOD GetUsername(nsACString_internal& aUsername) override;            \
  NS_IMETHOD GetPassword(nsACString_internal& aPassword) override;            \
  NS_IMETHOD GetHostPort(nsACString_internal& aHostPort) override;            \
  NS_IMETHOD GetFilePath(nsACString_internal& aFilePath) override;            \
  NS_IMETHOD GetQuery(nsACString_internal& aQuery) override;                  \
  NS_IMETHOD GetRef(nsACString_internal& aRef) override;                      \
  NS_IMETHOD SetSpec(const nsACString_internal& aSpec) override;              \
  NS_IMETHOD SetScheme(const nsACString_internal& aScheme) override;          \
  NS_IMETHOD SetUsername(const nsACString_internal& aUsername) override;      \
  NS_IMETHOD SetPassword(const nsACString_internal& aPassword) override;      \
  NS_IMETHOD SetHostPort(const nsACString_internal& aHostPort) override;      \
  NS_IMETHOD SetHost(const nsACString_internal& aHost) override;              \
  NS_IMETHOD SetPort(PRInt32 aPort) override;                                 \
  NS_IMETHOD SetPortText(const nsACString_internal& aPort) override;          \
  NS_IMETHOD SetFilePath(const nsACString_internal& aFilePath) override;      \
  NS_IMETHOD SetQuery(const nsACString_internal& aQuery) override;            \
  NS_IMETHOD SetRef(const nsACString_internal& aRef) override;

#endif  // nsIURL_h__
