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

  NS_IMETHOD GetSpec(nsACString_internal& aSpec) override;
  NS_IMETHOD GetScheme(nsACString_internal& aScheme) override;
  NS_IMETHOD GetAsciiHost(nsACString_internal& aHost) override;
  NS_IMETHOD GetHost(nsACString_internal& aHost) override;
  NS_IMETHOD GetPort(PRInt32* aPort) override;
  NS_IMETHOD GetPath(nsACString_internal& aPath) override;
  NS_IMETHOD GetSpecIgnoringRef(nsACString_internal& aSpec) override;
  NS_IMETHOD SchemeIs(const char* aScheme, PRBool* aResult) override;
  NS_IMETHOD Equals(nsIURI* aOther, PRBool* aResult) override;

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

  NS_IMETHOD GetSpec(nsACString_internal& aSpec) override;
  NS_IMETHOD GetScheme(nsACString_internal& aScheme) override;
  NS_IMETHOD GetAsciiHost(nsACString_internal& aHost) override;
  NS_IMETHOD GetHost(nsACString_internal& aHost) override;
  NS_IMETHOD GetPort(PRInt32* aPort) override;
  NS_IMETHOD GetPath(nsACString_internal& aPath) override;
  NS_IMETHOD GetSpecIgnoringRef(nsACString_internal& aSpec) override;
  NS_IMETHOD SchemeIs(const char* aScheme, PRBool* aResult) override;
  NS_IMETHOD Equals(nsIURI* aOther, PRBool* aResult) override;

  NS_IMETHOD GetInnerURI(nsIURI** aInnerURI) override;
  NS_IMETHOD GetInnermostURI(nsIURI** aInnermostURI) override;

 private:
  ~nsNestedURLObject() override = default;

  std::string mScheme;
  nsCOMPtr<nsIURI> mInner;
};

#endif  // net_nsURIObjects_h__
