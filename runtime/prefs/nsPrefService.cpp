/*
 * Keeps named preferences of three types (bool, int, string) in one map and guards each access
 * with mLock. Getters look an entry up through FindLocked and setters go through WritableLocked,
 * so the rules on type and locking sit in those two helpers. An entry can exist without a value,
 * with type PREF_INVALID, to remember that a name is locked. Text objects are converted to and
 * from UTF-8 outside the lock and share the string type with SetCharPref.
 */
#include "nsPrefService.h"

#include <cstdlib>
#include <cstring>

#include "nsCOMPtr.h"
#include "nsIPrefLocalizedString.h"
#include "nsISupportsPrimitives.h"
#include "nsMemory.h"
#include "nsString.h"
#include "nsSupportsStrings.h"

NS_IMPL_THREADSAFE_ISUPPORTS1(nsPrefService, nsIPrefBranch)

namespace {

// Queries a new text object of class T, holding aUTF8, for aType.
template <class T>
nsresult NewTextObject(const std::string& aUTF8, REFNSIID aType, void** aResult) {
  nsString text;
  if (!AppendUTF8toUTF16(nsDependentCSubstring(aUTF8.data(), uint32_t(aUTF8.size())), text)) {
    return NS_ERROR_OUT_OF_MEMORY;
  }
  // The nsCOMPtr frees the object on a failed SetData or QueryInterface. On success its reference
  // goes at return and the caller keeps the one that QueryInterface added.
  nsCOMPtr<T> object = new (std::nothrow) T();
  if (!object) return NS_ERROR_OUT_OF_MEMORY;
  nsresult rv = object->SetData(text);
  if (NS_FAILED(rv)) return rv;
  // The result is a void**, so QueryInterface must choose the base pointer that matches aType.
  // nsPrefLocalizedString has two interface bases, and a plain cast could give the wrong one.
  return object->QueryInterface(aType, aResult);
}

// The UTF-8 form of a text object's text, read through aType.
nsresult TextOfObject(nsISupports* aValue, REFNSIID aType, std::string& aUTF8) {
  nsString text;
  // The else branch takes every other type as nsIPrefLocalizedString, so callers check IsTextType
  // first.
  if (aType.Equals(NS_GET_IID(nsISupportsString))) {
    nsCOMPtr<nsISupportsString> string = do_QueryInterface(aValue);
    if (!string) return NS_ERROR_NO_INTERFACE;
    nsresult rv = string->GetData(text);
    if (NS_FAILED(rv)) return rv;
  } else {
    nsCOMPtr<nsIPrefLocalizedString> string = do_QueryInterface(aValue);
    if (!string) return NS_ERROR_NO_INTERFACE;
    PRUnichar* data = nullptr;
    nsresult rv = string->GetData(&data);
    if (NS_FAILED(rv)) return rv;
    // GetData handed out an allocated buffer; Adopt makes text its owner, so it is freed on each
    // return path.
    text.Adopt(data);
  }
  nsCString utf8;
  if (!AppendUTF16toUTF8(text, utf8)) return NS_ERROR_OUT_OF_MEMORY;
  aUTF8.assign(utf8.BeginReading(), utf8.Length());
  return NS_OK;
}

// The two interfaces that complex values can be stored or read as. GetComplexValue and
// SetComplexValue refuse the rest with NS_ERROR_NO_INTERFACE.
bool IsTextType(REFNSIID aType) {
  return aType.Equals(NS_GET_IID(nsISupportsString)) ||
         aType.Equals(NS_GET_IID(nsIPrefLocalizedString));
}

}  // namespace

// Splits the variable at commas and skips empty names. With "a,,b" the first pass locks "a" and
// leaves ",b", the second finds an empty name and leaves "b", and the third finds no comma and
// locks "b". Spaces are not trimmed, so they count as part of a name.
nsPrefService::nsPrefService() {
  const char* locked = std::getenv(NS_PREF_LOCKED_ENV);
  if (!locked) return;
  std::string_view names(locked);
  orvex::MutexLock guard(mLock);
  while (!names.empty()) {
    size_t comma = names.find(',');
    std::string_view name = names.substr(0, comma);
    // Creates an entry that is locked but has no value: getters report it as not set, and setters
    // are refused.
    if (!name.empty()) mPrefs[std::string(name)].locked = true;
    // The last name has to be handled apart: npos + 1 wraps to 0, so substr would return the same
    // name again and the loop would not end.
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
}

// Caller holds mLock and keeps it while using *aResult, since another thread could change or erase
// the entry. *aResult is set only on success.
nsresult nsPrefService::FindLocked(const char* aPrefName, PRInt32 aType, const Pref** aResult) const {
  if (!aPrefName) return NS_ERROR_NULL_POINTER;
  auto it = mPrefs.find(aPrefName);
  if (it == mPrefs.end() || it->second.type == PREF_INVALID) return NS_ERROR_PREF_NOT_SET;
  if (it->second.type != aType) return NS_ERROR_PREF_WRONG_TYPE;
  *aResult = &it->second;
  return NS_OK;
}

// A type, once set, stays until ClearUserPref erases the entry; an int cannot be overwritten by a
// string. The caller must store the value before it releases mLock, because the type is already
// changed here.
nsresult nsPrefService::WritableLocked(const char* aPrefName, PRInt32 aType, Pref** aResult) {
  if (!aPrefName) return NS_ERROR_NULL_POINTER;
  // operator[] adds a missing entry. A new one is unlocked and has no type, so it passes both
  // checks below, and a refused call leaves no stray entry behind.
  Pref& pref = mPrefs[aPrefName];
  // Tested before the type, so a write of the wrong type to a locked preference reports the lock.
  if (pref.locked) return NS_ERROR_PREF_LOCKED;
  if (pref.type != PREF_INVALID && pref.type != aType) return NS_ERROR_PREF_WRONG_TYPE;
  pref.type = aType;
  *aResult = &pref;
  return NS_OK;
}

// An unknown name is no error here: it gives PREF_INVALID with NS_OK, as does a name that is
// locked without a value.
NS_IMETHODIMP nsPrefService::GetPrefType(const char* aPrefName, PRInt32* aResult) {
  if (!aPrefName || !aResult) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  auto it = mPrefs.find(aPrefName);
  *aResult = it == mPrefs.end() ? PREF_INVALID : it->second.type;
  return NS_OK;
}

NS_IMETHODIMP nsPrefService::GetBoolPref(const char* aPrefName, PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  const Pref* pref = nullptr;
  nsresult rv = FindLocked(aPrefName, PREF_BOOL, &pref);
  // On failure *aResult keeps what the caller had in it, so a default put there beforehand
  // survives.
  if (NS_SUCCEEDED(rv)) *aResult = pref->boolValue;
  return rv;
}

NS_IMETHODIMP nsPrefService::SetBoolPref(const char* aPrefName, PRBool aValue) {
  orvex::MutexLock guard(mLock);
  Pref* pref = nullptr;
  nsresult rv = WritableLocked(aPrefName, PREF_BOOL, &pref);
  // Any nonzero value is stored as PR_TRUE, so 2 reads back as PR_TRUE and comparing with PR_TRUE
  // works.
  if (NS_SUCCEEDED(rv)) pref->boolValue = aValue ? PR_TRUE : PR_FALSE;
  return rv;
}

NS_IMETHODIMP nsPrefService::GetIntPref(const char* aPrefName, PRInt32* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  const Pref* pref = nullptr;
  nsresult rv = FindLocked(aPrefName, PREF_INT, &pref);
  if (NS_SUCCEEDED(rv)) *aResult = pref->intValue;
  return rv;
}

NS_IMETHODIMP nsPrefService::SetIntPref(const char* aPrefName, PRInt32 aValue) {
  orvex::MutexLock guard(mLock);
  Pref* pref = nullptr;
  nsresult rv = WritableLocked(aPrefName, PREF_INT, &pref);
  if (NS_SUCCEEDED(rv)) pref->intValue = aValue;
  return rv;
}

// The caller gets its own copy, to be released with NS_Free, which stays valid when the preference
// changes later.
NS_IMETHODIMP nsPrefService::GetCharPref(const char* aPrefName, char** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  orvex::MutexLock guard(mLock);
  const Pref* pref = nullptr;
  nsresult rv = FindLocked(aPrefName, PREF_STRING, &pref);
  if (NS_FAILED(rv)) return rv;
  // The extra byte takes in the terminating NUL that c_str() provides.
  char* copy = static_cast<char*>(nsMemory::Clone(pref->stringValue.c_str(), pref->stringValue.size() + 1));
  if (!copy) return NS_ERROR_OUT_OF_MEMORY;
  *aResult = copy;
  return NS_OK;
}

// Shared end of SetCharPref and SetComplexValue. It takes mLock itself, so callers must not hold
// it. A null name is caught in WritableLocked.
nsresult nsPrefService::SetString(const char* aPrefName, std::string aValue) {
  orvex::MutexLock guard(mLock);
  Pref* pref = nullptr;
  nsresult rv = WritableLocked(aPrefName, PREF_STRING, &pref);
  if (NS_SUCCEEDED(rv)) pref->stringValue = std::move(aValue);
  return rv;
}

NS_IMETHODIMP nsPrefService::SetCharPref(const char* aPrefName, const char* aValue) {
  // Must come before the call, as building a std::string from a null pointer is undefined.
  if (!aValue) return NS_ERROR_NULL_POINTER;
  return SetString(aPrefName, aValue);
}

NS_IMETHODIMP nsPrefService::GetComplexValue(const char* aPrefName, REFNSIID aType, void** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  if (!IsTextType(aType)) return NS_ERROR_NO_INTERFACE;
  std::string value;
  {
    // Only the copy of the bytes is made under the lock; converting and allocating the object
    // happen after it is released.
    orvex::MutexLock guard(mLock);
    const Pref* pref = nullptr;
    nsresult rv = FindLocked(aPrefName, PREF_STRING, &pref);
    if (NS_FAILED(rv)) return rv;
    value = pref->stringValue;
  }
  if (aType.Equals(NS_GET_IID(nsISupportsString))) {
    return NewTextObject<nsSupportsString>(value, aType, aResult);
  }
  return NewTextObject<nsPrefLocalizedString>(value, aType, aResult);
}

NS_IMETHODIMP nsPrefService::SetComplexValue(const char* aPrefName, REFNSIID aType,
                                             nsISupports* aValue) {
  if (!aPrefName || !aValue) return NS_ERROR_NULL_POINTER;
  if (!IsTextType(aType)) return NS_ERROR_NO_INTERFACE;
  std::string value;
  // This calls into an object supplied by the caller, which may run any code, even calls to this
  // service, so mLock is not held yet.
  nsresult rv = TextOfObject(aValue, aType, value);
  if (NS_FAILED(rv)) return rv;
  return SetString(aPrefName, std::move(value));
}

NS_IMETHODIMP nsPrefService::ClearUserPref(const char* aPrefName) {
  if (!aPrefName) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  auto it = mPrefs.find(aPrefName);
  // A locked name without a value answers "not set", not "locked", because this test comes first.
  if (it == mPrefs.end() || it->second.type == PREF_INVALID) return NS_ERROR_PREF_NOT_SET;
  if (it->second.locked) return NS_ERROR_PREF_LOCKED;
  mPrefs.erase(it);
  return NS_OK;
}

NS_IMETHODIMP nsPrefService::PrefHasUserValue(const char* aPrefName, PRBool* aResult) {
  PRInt32 type = PREF_INVALID;
  nsresult rv = GetPrefType(aPrefName, &type);
  if (NS_SUCCEEDED(rv)) *aResult = type != PREF_INVALID ? PR_TRUE : PR_FALSE;
  return rv;
}

NS_IMETHODIMP nsPrefService::LockPref(const char* aPrefName) {
  if (!aPrefName) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  // Creates the entry when the name is unknown, so a preference can be locked before it has a
  // value.
  mPrefs[aPrefName].locked = true;
  return NS_OK;
}

NS_IMETHODIMP nsPrefService::UnlockPref(const char* aPrefName) {
  if (!aPrefName) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  auto it = mPrefs.find(aPrefName);
  if (it == mPrefs.end()) return NS_OK;
  it->second.locked = false;
  // An entry without a value existed just to carry the lock; erasing it leaves the map as if the
  // name had never been locked.
  if (it->second.type == PREF_INVALID) mPrefs.erase(it);
  return NS_OK;
}

NS_IMETHODIMP nsPrefService::PrefIsLocked(const char* aPrefName, PRBool* aResult) {
  if (!aPrefName || !aResult) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  auto it = mPrefs.find(aPrefName);
  *aResult = it != mPrefs.end() && it->second.locked ? PR_TRUE : PR_FALSE;
  return NS_OK;
}
