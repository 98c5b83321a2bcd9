/*
 * Makes URI objects from text and answers queries on them. NewURIFromText parses the text into a
 * record, then either moves that record into a simple URL object or, for a nesting scheme, parses
 * the rest again and wraps the inner object in a nested one. Simple objects read their answers out
 * of the record, while nested ones build theirs from their scheme and the inner URI. Getters
 * report failure through result codes, mostly when a string cannot be stored.
 */
#include "nsURIObjects.h"

#include <new>

#include "nsNetError.h"
#include "nsString.h"
#include "url_encode.h"

namespace {

using net::AssignResult;

bool AssignStd(nsACString_internal& aOut, std::string_view aText) {
  return aOut.Assign(aText.data(), static_cast<PRUint32>(aText.size()));
}

nsresult SchemeMatches(std::string_view aOwn, const char* aScheme, PRBool* aResult) {
  // The scheme is compared without regard to case, so "HTTP" matches a stored "http". The result
  // is left untouched when an argument is null.
  if (!aScheme || !aResult) return NS_ERROR_NULL_POINTER;
  *aResult = net::EqualsASCIIIgnoreCase(aOwn, aScheme) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

// "<scheme>:<inner>", the text of a nested URI.
nsresult JoinSchemeAndInner(nsACString_internal& aOut, std::string_view aScheme,
                            const nsACString_internal& aInner) {
  // aOut is overwritten before aInner is read, so the two must be different strings; callers pass
  // a local for aInner. A failure part way can leave partial text in aOut.
  if (!AssignStd(aOut, aScheme) || !aOut.Append(':') || !aOut.Append(aInner)) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  return NS_OK;
}

nsresult SpecsEqual(nsIURI* aSelf, nsIURI* aOther, PRBool* aResult) {
  if (!aResult || !aOther) return NS_ERROR_NULL_POINTER;
  nsCString a, b;
  nsresult rv = aSelf->GetSpec(a);
  if (NS_FAILED(rv)) return rv;
  rv = aOther->GetSpec(b);
  if (NS_FAILED(rv)) return rv;
  *aResult = a.Equals(b) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

}  // namespace

// ---- nsSimpleURLObject ---------------------------------------------------

NS_IMPL_THREADSAFE_ISUPPORTS3(nsSimpleURLObject, nsIURI, nsIURL, nsSimpleURLObject)

nsSimpleURLObject::nsSimpleURLObject(nsURLRecord aRecord) : mRecord(std::move(aRecord)) {}

NS_IMETHODIMP nsSimpleURLObject::GetSpec(nsACString_internal& aSpec) {
  return AssignResult(aSpec, mRecord.Href());
}

NS_IMETHODIMP nsSimpleURLObject::GetScheme(nsACString_internal& aScheme) {
  return AssignResult(aScheme, mRecord.Scheme());
}

NS_IMETHODIMP nsSimpleURLObject::GetAsciiHost(nsACString_internal& aHost) {
  return AssignResult(aHost, mRecord.Host());
}

NS_IMETHODIMP nsSimpleURLObject::GetHost(nsACString_internal& aHost) {
  // Hosts of non-special schemes are opaque, so an "xn--" label in one is returned as it stands
  // and not turned into Unicode.
  if (!mRecord.IsSpecial()) return AssignResult(aHost, mRecord.Host());
  return AssignResult(aHost, NS_URLHostForDisplay(mRecord.Host()));
}

NS_IMETHODIMP nsSimpleURLObject::GetPort(PRInt32* aPort) {
  if (!aPort) return NS_ERROR_NULL_POINTER;
  *aPort = mRecord.Port();
  return NS_OK;
}

NS_IMETHODIMP nsSimpleURLObject::GetPath(nsACString_internal& aPath) {
  return AssignResult(aPath, mRecord.PathQueryFragment());
}

NS_IMETHODIMP nsSimpleURLObject::GetSpecIgnoringRef(nsACString_internal& aSpec) {
  return AssignResult(aSpec, mRecord.HrefWithoutFragment());
}

NS_IMETHODIMP nsSimpleURLObject::SchemeIs(const char* aScheme, PRBool* aResult) {
  return SchemeMatches(mRecord.Scheme(), aScheme, aResult);
}

NS_IMETHODIMP nsSimpleURLObject::Equals(nsIURI* aOther, PRBool* aResult) {
  return SpecsEqual(this, aOther, aResult);
}

// ---- nsNestedURLObject ---------------------------------------------------

NS_IMPL_THREADSAFE_ISUPPORTS2(nsNestedURLObject, nsIURI, nsINestedURI)

nsNestedURLObject::nsNestedURLObject(std::string aScheme, nsIURI* aInner)
    : mScheme(std::move(aScheme)), mInner(aInner) {}

NS_IMETHODIMP nsNestedURLObject::GetSpec(nsACString_internal& aSpec) {
  nsCString inner;
  nsresult rv = mInner->GetSpec(inner);
  return NS_FAILED(rv) ? rv : JoinSchemeAndInner(aSpec, mScheme, inner);
}

NS_IMETHODIMP nsNestedURLObject::GetScheme(nsACString_internal& aScheme) {
  return AssignResult(aScheme, mScheme);
}

NS_IMETHODIMP nsNestedURLObject::GetAsciiHost(nsACString_internal& aHost) {
  // The outer URI has no host of its own; callers that need the real one must ask the inner URI.
  // An empty string with NS_OK is the answer, not a failure.
  aHost.Truncate();
  return NS_OK;
}

NS_IMETHODIMP nsNestedURLObject::GetHost(nsACString_internal& aHost) {
  aHost.Truncate();
  return NS_OK;
}

NS_IMETHODIMP nsNestedURLObject::GetPort(PRInt32* aPort) {
  if (!aPort) return NS_ERROR_NULL_POINTER;
  *aPort = -1;
  return NS_OK;
}

NS_IMETHODIMP nsNestedURLObject::GetPath(nsACString_internal& aPath) {
  return mInner->GetSpec(aPath);
}

NS_IMETHODIMP nsNestedURLObject::GetSpecIgnoringRef(nsACString_internal& aSpec) {
  nsCString inner;
  // A fragment belongs to the inner URL, so it is dropped there before the outer scheme is put in
  // front.
  nsresult rv = mInner->GetSpecIgnoringRef(inner);
  return NS_FAILED(rv) ? rv : JoinSchemeAndInner(aSpec, mScheme, inner);
}

NS_IMETHODIMP nsNestedURLObject::SchemeIs(const char* aScheme, PRBool* aResult) {
  return SchemeMatches(mScheme, aScheme, aResult);
}

NS_IMETHODIMP nsNestedURLObject::Equals(nsIURI* aOther, PRBool* aResult) {
  return SpecsEqual(static_cast<nsIURI*>(this), aOther, aResult);
}

NS_IMETHODIMP nsNestedURLObject::GetInnerURI(nsIURI** aInnerURI) {
  if (!aInnerURI) return NS_ERROR_NULL_POINTER;
  *aInnerURI = mInner;
  // The caller gets its own reference and must release it; mInner keeps the one this object holds.
  NS_ADDREF(*aInnerURI);
  return NS_OK;
}

NS_IMETHODIMP nsNestedURLObject::GetInnermostURI(nsIURI** aInnermostURI) {
  if (!aInnermostURI) return NS_ERROR_NULL_POINTER;
  nsCOMPtr<nsIURI> current = mInner;
  // NewURIFromText builds a single level of nesting, but the constructor accepts any nsIURI, so
  // the walk goes on until a URI does not offer nsINestedURI.
  for (;;) {
    nsCOMPtr<nsINestedURI> nested = do_QueryInterface(current);
    if (!nested) break;
    nsCOMPtr<nsIURI> inner;
    nsresult rv = nested->GetInnerURI(getter_AddRefs(inner));
    if (NS_FAILED(rv)) return rv;
    current = inner;
  }
  // Hands the reference held by current to the caller without another AddRef.
  current.forget(aInnermostURI);
  return NS_OK;
}

// ---- making URIs -----------------------------------------------------------

namespace net {

nsresult AssignResult(nsACString_internal& aOut, std::string_view aText) {
  return AssignStd(aOut, aText) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

bool IsNestingScheme(std::string_view aScheme) { return aScheme == "view-source"; }

nsresult ResultFromParseError(nsURLParseError aError) {
  switch (aError) {
    case nsURLParseError::kOk:
      return NS_OK;
    case nsURLParseError::kMissingScheme:
      return NS_ERROR_URL_MISSING_SCHEME;
    case nsURLParseError::kHostMissing:
      return NS_ERROR_URL_HOST_MISSING;
    case nsURLParseError::kInvalidHost:
      return NS_ERROR_URL_INVALID_HOST;
    case nsURLParseError::kInvalidPort:
      return NS_ERROR_URL_INVALID_PORT;
    case nsURLParseError::kTooLong:
      return NS_ERROR_URL_TOO_LONG;
    case nsURLParseError::kInvalidScheme:
      return NS_ERROR_URL_INVALID_SCHEME;
  }
  // Reached only for a value outside the enumeration, since each enumerator has its own case.
  return NS_ERROR_FAILURE;
}

nsresult NewURIFromText(std::string_view aSpec, nsIURI* aBase, nsIURI** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;

  // Declared at function level because baseRecord may point to it until the parse of aSpec is
  // done.
  nsURLRecord base;
  const nsURLRecord* baseRecord = nullptr;
  nsCOMPtr<nsSimpleURLObject> simpleBase = do_QueryInterface(aBase);
  if (simpleBase) {
    baseRecord = &simpleBase->Record();
  } else if (aBase) {
    // Any other class of base, a nested one included, is known only by its text, which is parsed
    // into the local record. A base that does not parse fails the call, even if aSpec is absolute.
    nsCString baseSpec;
    nsresult rv = aBase->GetSpec(baseSpec);
    if (NS_FAILED(rv)) return rv;
    nsURLParseError err = NS_ParseURLRecord(
        std::string_view(baseSpec.BeginReading(), baseSpec.Length()), nullptr, &base);
    if (err != nsURLParseError::kOk) return ResultFromParseError(err);
    baseRecord = &base;
  }

  nsURLRecord record;
  nsURLParseError err = NS_ParseURLRecord(aSpec, baseRecord, &record);
  if (err != nsURLParseError::kOk) return ResultFromParseError(err);

  if (IsNestingScheme(record.Scheme())) {
    // The inner URL is the text after "<scheme>:"; a nesting scheme inside
    // another one is refused, as it would only hide the real URL.
    std::string_view innerText = std::string_view(record.Href()).substr(record.schemeEnd + 1);
    nsURLRecord innerRecord;
    // No base is passed, so the inner URL must be absolute: "view-source:foo" fails for want of a
    // scheme.
    err = NS_ParseURLRecord(innerText, nullptr, &innerRecord);
    if (err != nsURLParseError::kOk) return ResultFromParseError(err);
    if (IsNestingScheme(innerRecord.Scheme())) return NS_ERROR_MALFORMED_URI;
    nsCOMPtr<nsIURI> inner = new (std::nothrow) nsSimpleURLObject(std::move(innerRecord));
    if (!inner) return NS_ERROR_OUT_OF_MEMORY;
    // The scheme is copied into a string because it is a view of record, which ends with this
    // function. If this allocation fails, inner is released on return.
    nsCOMPtr<nsIURI> outer = static_cast<nsIURI*>(
        new (std::nothrow) nsNestedURLObject(std::string(record.Scheme()), inner));
    if (!outer) return NS_ERROR_OUT_OF_MEMORY;
    outer.forget(aResult);
    return NS_OK;
  }

  // The record is moved, not copied, so the object takes over the serialized text; record must not
  // be read after this.
  nsCOMPtr<nsIURI> uri = new (std::nothrow) nsSimpleURLObject(std::move(record));
  if (!uri) return NS_ERROR_OUT_OF_MEMORY;
  uri.forget(aResult);
  return NS_OK;
}

}  // namespace net
