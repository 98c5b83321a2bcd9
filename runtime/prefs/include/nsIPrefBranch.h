#ifndef nsIPrefBranch_h__
#define nsIPrefBranch_h__

// Preferences: named values of three plain types (boolean, integer, 8-bit
// string) kept by the preferences service in memory for the process's run.
// The service itself is the root branch; names are free text ("a.b.c").
//
// A string preference is one value however it was set: SetCharPref stores
// the bytes, SetComplexValue stores the text of an nsISupportsString or an
// nsIPrefLocalizedString as UTF-8. GetCharPref returns those bytes,
// GetComplexValue hands out a new object of either interface holding the
// text (UTF-8 read as UTF-16; bad sequences become U+FFFD).
//
// Failures: a null name or out pointer gives NS_ERROR_NULL_POINTER; a
// preference that is not set gives NS_ERROR_PREF_NOT_SET; reading it as
// another type, or setting it with another type, gives
// NS_ERROR_PREF_WRONG_TYPE; setting or clearing a locked preference gives
// NS_ERROR_PREF_LOCKED; a complex type other than the two string
// interfaces gives NS_ERROR_NO_INTERFACE. Every method is safe to call
// from any thread.

#include "nsISupports.h"

#define NS_PREFSERVICE_CONTRACTID "@orvex/preferences-service;1"
// {9b1d2c64-7e35-4a8f-a0c9-31f6d8e2b75a}
#define NS_PREFSERVICE_CID \
  { 0x9b1d2c64, 0x7e35, 0x4a8f, { 0xa0, 0xc9, 0x31, 0xf6, 0xd8, 0xe2, 0xb7, 0x5a } }

// {56c35506-f14b-11d3-99d3-ddbfac2ccf65}
#define NS_IPREFBRANCH_IID \
  { 0x56c35506, 0xf14b, 0x11d3, { 0x99, 0xd3, 0xdd, 0xbf, 0xac, 0x2c, 0xcf, 0x65 } }

#define NS_ERROR_MODULE_PREF 40
#define NS_ERROR_PREF_NOT_SET NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_PREF, 1)
#define NS_ERROR_PREF_WRONG_TYPE NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_PREF, 2)
#define NS_ERROR_PREF_LOCKED NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_PREF, 3)

// Environment variable read when the service starts: preference names,
// separated by commas, that are locked from the start (an administrator's
// way to keep settings fixed; tests use it for "cannot be set").
#define NS_PREF_LOCKED_ENV "ORVEX_PREFS_LOCKED"

class nsIPrefBranch : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IPREFBRANCH_IID)

  enum { PREF_INVALID = 0, PREF_STRING = 32, PREF_INT = 64, PREF_BOOL = 128 };

  // PREF_INVALID when the preference is not set.
  NS_IMETHOD GetPrefType(const char* aPrefName, PRInt32* aResult) = 0;

  NS_IMETHOD GetBoolPref(const char* aPrefName, PRBool* aResult) = 0;
  NS_IMETHOD SetBoolPref(const char* aPrefName, PRBool aValue) = 0;
  NS_IMETHOD GetIntPref(const char* aPrefName, PRInt32* aResult) = 0;
  NS_IMETHOD SetIntPref(const char* aPrefName, PRInt32 aValue) = 0;
  // *aResult: a newly allocated, terminated copy (free with NS_Free).
  NS_IMETHOD GetCharPref(const char* aPrefName, char** aResult) = 0;
  NS_IMETHOD SetCharPref(const char* aPrefName, const char* aValue) = 0;

  // aType: NS_GET_IID(nsISupportsString) or NS_GET_IID(nsIPrefLocalizedString).
  NS_IMETHOD GetComplexValue(const char* aPrefName, REFNSIID aType, void** aResult) = 0;
  NS_IMETHOD SetComplexValue(const char* aPrefName, REFNSIID aType, nsISupports* aValue) = 0;

  // Removes the value (NS_ERROR_PREF_NOT_SET when there is none).
  NS_IMETHOD ClearUserPref(const char* aPrefName) = 0;
  NS_IMETHOD PrefHasUserValue(const char* aPrefName, PRBool* aResult) = 0;
  // A locked preference keeps its value (or its absence) until unlocked.
  NS_IMETHOD LockPref(const char* aPrefName) = 0;
  NS_IMETHOD UnlockPref(const char* aPrefName) = 0;
  NS_IMETHOD PrefIsLocked(const char* aPrefName, PRBool* aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIPrefBranch, NS_IPREFBRANCH_IID)

#endif  // nsIPrefBranch_h__
