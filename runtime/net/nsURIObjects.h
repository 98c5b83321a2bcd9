// The URI objects that the IO service hands out, and the function that
// makes them from text. Internal to the runtime.
#ifndef net_nsURIObjects_h__
#define net_nsURIObjects_h__

#include <string>
#include <string_view>

#include "nsCOMPtr.h"
#include "nsINestedURI.h"
#include "nsIURL.h"
#include "nsURLRecord.h"

namespace net {

// Parses aSpec relative to aBase (may be null) and stores a counted
// reference to the new URI in *aResult; null and a failure status when the
// text is no URL.
nsresult NewURIFromText(std::string_view aSpec, nsIURI* aBase, nsIURI** aResult);

// Maps a parser failure to its result code.
nsresult ResultFromParseError(nsURLParseError aError);

// Replaces aOut with aText: NS_OK, or NS_ERROR_OUT_OF_MEMORY.
nsresult AssignResult(nsACString_internal& aOut, std::string_view aText);

// Schemes whose URLs wrap another URL (nsNestedURLObject).
bool IsNestingScheme(std::string_view aScheme);

}  // namespace net

// A URL that is not nested: everything comes from its record, which the
// nsIURL setters replace. Not locked (see nsIURL.h); not copyable.
class nsSimpleURLObject final : public nsIURL {
 public:
  // Asked for by NewURIFromText, so that a base URI of this class lends its
  // record instead of being parsed again from its text.
  // {7c1f5f0e-3a9b-4d52-9e61-2f8a4b6c0d13}
  NS_DECLARE_STATIC_IID_ACCESSOR(
      {0x7c1f5f0e, 0x3a9b, 0x4d52, {0x9e, 0x61, 0x2f, 0x8a, 0x4b, 0x6c, 0x0d, 0x13}})
  NS_DECL_THREADSAFE_ISUPPORTS

  explicit nsSimpleURLObject(nsURLRecord aRecord);
  nsSimpleURLObject(const nsSimpleURLObject&) = delete;
  nsSimpleURLObject& operator=(const nsSimpleURLObject&) = delete;

  NS_DECL_NSIURI

  NS_DECL_NSIURL

  const nsURLRecord& Record() const { return mRecord; }

 private:
  ~nsSimpleURLObject() override = default;

  // Sets one part of the record from aValue; a URL that would have to be
  // nested is refused.
  nsresult SetPart(nsURLPart aPart, const nsACString_internal& aValue);

  // Holds the serialized URL: every accessor reads a range of it.
  nsURLRecord mRecord;
};

// "view-source:<url>": an outer URI without a host around an inner one.
// Immutable; not copyable.
class nsNestedURLObject final : public nsIURI, public nsINestedURI {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  nsNestedURLObject(std::string aScheme, nsIURI* aInner);
  nsNestedURLObject(const nsNestedURLObject&) = delete;
  nsNestedURLObject& operator=(const nsNestedURLObject&) = delete;

  NS_DECL_NSIURI

  NS_DECL_NSINESTEDURI

 private:
  ~nsNestedURLObject() override = default;

  std::string mScheme;
  nsCOMPtr<nsIURI> mInner;
};

#endif  // net_nsURIObjects_h__
