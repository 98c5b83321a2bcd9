// nsIURL of the simple URL object: its parts read and changed one by one.
#include <string>

#include "nsNetError.h"
#include "nsString.h"
#include "nsURIObjects.h"

using net::AssignResult;

namespace {

std::string_view ViewOf(const nsACString_internal& aText) {
  // The view borrows aText's characters and is good only while that string lives unchanged.
  return std::string_view(aText.BeginReading(), aText.Length());
}

}  // namespace

NS_IMETHODIMP nsSimpleURLObject::GetUsername(nsACString_internal& aUsername) {
  return AssignResult(aUsername, mRecord.Username());
}

NS_IMETHODIMP nsSimpleURLObject::GetPassword(nsACString_internal& aPassword) {
  return AssignResult(aPassword, mRecord.Password());
}

NS_IMETHODIMP nsSimpleURLObject::GetHostPort(nsACString_internal& aHostPort) {
  std::string hostPort(mRecord.Host());
  // A negative port means none or the scheme's default, and then the host stands alone. With port
  // 8080, "example.org" becomes "example.org:8080"; an IPv6 host already carries its brackets.
  if (mRecord.Port() >= 0) hostPort += ":" + std::to_string(mRecord.Port());
  return AssignResult(aHostPort, hostPort);
}

NS_IMETHODIMP nsSimpleURLObject::GetFilePath(nsACString_internal& aFilePath) {
  return AssignResult(aFilePath, mRecord.Path());
}

NS_IMETHODIMP nsSimpleURLObject::GetQuery(nsACString_internal& aQuery) {
  return AssignResult(aQuery, mRecord.Query());
}

NS_IMETHODIMP nsSimpleURLObject::GetRef(nsACString_internal& aRef) {
  return AssignResult(aRef, mRecord.Fragment());
}

nsresult nsSimpleURLObject::SetPart(nsURLPart aPart, const nsACString_internal& aValue) {
  std::string_view value = ViewOf(aValue);
  // The other parts are changed in place without a copy. After a failure the record is as before,
  // except that kHost with a valid host and a bad port still changes the host.
  if (aPart != nsURLPart::kHref && aPart != nsURLPart::kProtocol) {
    return net::ResultFromParseError(NS_SetURLPart(&mRecord, aPart, value));
  }
  // Only these two can make a nesting scheme's URL, which this object
  // cannot be: they work on a copy that is kept only when it is not one.
  nsURLRecord changed = mRecord;
  nsURLParseError err = NS_SetURLPart(&changed, aPart, value);
  if (err != nsURLParseError::kOk) return net::ResultFromParseError(err);
  // Checked after parsing, on the normalized scheme. Returning here drops the copy, so mRecord
  // still holds the old URL.
  if (net::IsNestingScheme(changed.Scheme())) return NS_ERROR_MALFORMED_URI;
  mRecord = std::move(changed);
  return NS_OK;
}

NS_IMETHODIMP nsSimpleURLObject::SetSpec(const nsACString_internal& aSpec) {
  return SetPart(nsURLPart::kHref, aSpec);
}

NS_IMETHODIMP nsSimpleURLObject::SetScheme(const nsACString_internal& aScheme) {
  return SetPart(nsURLPart::kProtocol, aScheme);
}

NS_IMETHODIMP nsSimpleURLObject::SetUsername(const nsACString_internal& aUsername) {
  return SetPart(nsURLPart::kUsername, aUsername);
}

NS_IMETHODIMP nsSimpleURLObject::SetPassword(const nsACString_internal& aPassword) {
  return SetPart(nsURLPart::kPassword, aPassword);
}

NS_IMETHODIMP nsSimpleURLObject::SetHostPort(const nsACString_internal& aHostPort) {
  // Takes a host with an optional port, as in "example.org:8080"; SetHost sets the host alone.
  return SetPart(nsURLPart::kHost, aHostPort);
}

NS_IMETHODIMP nsSimpleURLObject::SetHost(const nsACString_internal& aHost) {
  return SetPart(nsURLPart::kHostname, aHost);
}

NS_IMETHODIMP nsSimpleURLObject::SetPort(PRInt32 aPort) {
  // The range check comes first, so that a number such as 70000 is refused before any text is made
  // of it.
  if (aPort < -1 || aPort > 65535) return NS_ERROR_URL_INVALID_PORT;
  nsCString text;
  // For -1 the text stays empty, which removes the port; 0 is a real port and becomes "0".
  if (aPort >= 0 && !text.AppendInt(aPort)) return NS_ERROR_OUT_OF_MEMORY;
  return SetPart(nsURLPart::kPort, text);
}

NS_IMETHODIMP nsSimpleURLObject::SetPortText(const nsACString_internal& aPort) {
  // Unlike SetPort, this takes the text as given: the leading digits count, and empty text removes
  // the port.
  return SetPart(nsURLPart::kPort, aPort);
}

NS_IMETHODIMP nsSimpleURLObject::SetFilePath(const nsACString_internal& aFilePath) {
  return SetPart(nsURLPart::kPathname, aFilePath);
}

NS_IMETHODIMP nsSimpleURLObject::SetQuery(const nsACString_internal& aQuery) {
  // One leading '?' is dropped, so "?a=1" and "a=1" set the same query; empty text removes it.
  return SetPart(nsURLPart::kSearch, aQuery);
}

NS_IMETHODIMP nsSimpleURLObject::SetRef(const nsACString_internal& aRef) {
  // Follows the same pattern with '#': "#top" and "top" are equal, and empty text removes the
  // fragment.
  return SetPart(nsURLPart::kHash, aRef);
}
