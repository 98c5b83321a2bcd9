#ifndef prefs_nsSupportsStrings_h__
#define prefs_nsSupportsStrings_h__

// The two text objects of the preferences, both instance components:
// nsSupportsString answers nsISupportsString; nsPrefLocalizedString answers
// nsIPrefLocalizedString and nsISupportsString with one text. Like the
// runtime's other small value objects, an object belongs to one thread at
// a time.

#include "nsIPrefLocalizedString.h"
#include "nsISupportsPrimitives.h"
#include "nsString.h"

class nsSupportsString final : public nsISupportsString {
 public:
  NS_DECL_ISUPPORTS

  nsSupportsString() = default;
  nsSupportsString(const nsSupportsString&) = delete;
  nsSupportsString& operator=(const nsSupportsString&) = delete;

  NS_IMETHOD GetData(nsAString_internal& aData) override;
  NS_IMETHOD SetData(const nsAString_internal& aData) override;
  NS_IMETHOD ToString(PRUnichar** aResult) override;

 private:
  ~nsSupportsString() = default;
  nsString mData;
};

class nsPrefLocalizedString final : public nsIPrefLocalizedString, public nsISupportsString {
 public:
  NS_DECL_ISUPPORTS

  nsPrefLocalizedString() = default;
  nsPrefLocalizedString(const nsPrefLocalizedString&) = delete;
  nsPrefLocalizedString& operator=(const nsPrefLocalizedString&) = delete;

  // nsIPrefLocalizedString
  NS_IMETHOD GetData(PRUnichar** aResult) override;
  NS_IMETHOD SetData(const PRUnichar* aData) override;
  NS_IMETHOD SetDataWithLength(PRUint32 aLength, const PRUnichar* aData) override;
  // Both interfaces.
  NS_IMETHOD ToString(PRUnichar** aResult) override;
  // nsISupportsString
  NS_IMETHOD GetData(nsAString_internal& aData) override;
  NS_IMETHOD SetData(const nsAString_internal& aData) override;

 private:
  ~nsPrefLocalizedString() = default;
  nsString mData;
};

#endif  // prefs_nsSupportsStrings_h__
