// The URI objects that the IO service hands out, and the function that
// makes them from text. Internal to the runtime.
#ifndef net_nsURIObjects_h__
#define net_nsURIObjects_h__

#include <string>
#include <string_view>

#include "nsCOMPtr.h"
#include "nsINestedURI.h"
#include "nsIURI.h"
#include "nsURLRecord.h"

namespace net {

// Parses aSpec relative to aBase (may be null) and stores a counted
// reference to the new URI in *aResult; null and a failure status when the
// text is no URL.
nsresult NewURIFromText(std::string_view aSpec, nsIURI* aBase, nsIURI** aResult);

// Maps a parser failure to its result code.
nsresult ResultFromParseError(nsURLParseError aError);

}  // namespace net

// A URL that is not nested: everything comes from its record. Immutable,
// so references may be shared between threads. Not copyable.
class nsSimpleURLObject final : public nsIURI {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  explicit nsSimpleURLObject(nsURLRecord aRecord);
  nsSimpleURLObject(const nsSimpleURLObject&) = delete;
  nsSimpleURLObject& operator=(const nsSimpleURLObject&) = delete;

  NS_DECL_NSIURI

 private:
  ~nsSimpleURLObject() override = default;

  nsURLRecord mRecord;
  // Serialized once, at construction: the key maker reads them per lookup.
  std::string mSpec;
  std::string mPath;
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
