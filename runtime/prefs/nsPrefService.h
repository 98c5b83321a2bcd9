#ifndef prefs_nsPrefService_h__
#define prefs_nsPrefService_h__

// The preferences service (NS_PREFSERVICE_CONTRACTID): the root
// nsIPrefBranch, kept in memory. One lock guards the table, so the service
// serves every thread.

#include <map>
#include <string>

#include "nsIPrefBranch.h"
#include "nsMutex.h"

class nsPrefService final : public nsIPrefBranch {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  // Locks the names listed in NS_PREF_LOCKED_ENV.
  nsPrefService();
  nsPrefService(const nsPrefService&) = delete;
  nsPrefService& operator=(const nsPrefService&) = delete;

  NS_IMETHOD GetPrefType(const char* aPrefName, PRInt32* aResult) override;
  NS_IMETHOD GetBoolPref(const char* aPrefName, PRBool* aResult) override;
  NS_IMETHOD SetBoolPref(const char* aPrefName, PRBool aValue) override;
  NS_IMETHOD GetIntPref(const char* aPrefName, PRInt32* aResult) override;
  NS_IMETHOD SetIntPref(const char* aPrefName, PRInt32 aValue) override;
  NS_IMETHOD GetCharPref(const char* aPrefName, char** aResult) override;
  NS_IMETHOD SetCharPref(const char* aPrefName, const char* aValue) override;
  NS_IMETHOD GetComplexValue(const char* aPrefName, REFNSIID aType, void** aResult) override;
  NS_IMETHOD SetComplexValue(const char* aPrefName, REFNSIID aType, nsISupports* aValue) override;
  NS_IMETHOD ClearUserPref(const char* aPrefName) override;
  NS_IMETHOD PrefHasUserValue(const char* aPrefName, PRBool* aResult) override;
  NS_IMETHOD LockPref(const char* aPrefName) override;
  NS_IMETHOD UnlockPref(const char* aPrefName) override;
  NS_IMETHOD PrefIsLocked(const char* aPrefName, PRBool* aResult) override;

 private:
  ~nsPrefService() override = default;

  struct Pref {
    PRInt32 type = PREF_INVALID;  // PREF_INVALID: no value
    bool locked = false;
    PRBool boolValue = PR_FALSE;
    PRInt32 intValue = 0;
    std::string stringValue;  // 8-bit bytes; UTF-8 when set as text
  };

  // The preference's value when it has one of aType (status otherwise).
  nsresult FindLocked(const char* aPrefName, PRInt32 aType, const Pref** aResult) const
      REQUIRES(mLock);
  // The entry to change, when it may be set to aType.
  nsresult WritableLocked(const char* aPrefName, PRInt32 aType, Pref** aResult) REQUIRES(mLock);
  nsresult SetString(const char* aPrefName, std::string aValue);

  mutable orvex::Mutex mLock;
  std::map<std::string, Pref> mPrefs GUARDED_BY(mLock);
};

#endif  // prefs_nsPrefService_h__
