/*
 * Treats a failed service lookup, preference query or data fetch alike: each ends in the one test
 * that copies the fallback into the result.
 */
#include "nsLocalizedPreference.h"

#include "nsCOMPtr.h"
#include "nsIPrefBranch.h"
#include "nsIPrefLocalizedString.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"

nsresult NS_GetLocalizedUnicharPreferenceWithDefault(nsIPrefBranch* aBranch, const char* aName,
                                                     const nsAString_internal& aFallback,
                                                     nsAString_internal& aResult) {
  if (!aName) return NS_ERROR_INVALID_ARG;
  nsCOMPtr<nsIPrefBranch> branch = aBranch;
  if (!branch) branch = do_GetService(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefLocalizedString> text;
  if (branch) {
    branch->GetComplexValue(aName, NS_GET_IID(nsIPrefLocalizedString), getter_AddRefs(text));
  }
  PRUnichar* data = nullptr;
  if (!text || NS_FAILED(text->GetData(&data)) || !data) {
    return aResult.Assign(aFallback) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
  }
  nsString value;
  // Adopt hands the buffer that GetData allocated to value, whose destructor frees it, even when
  // the Assign below runs out of memory.
  value.Adopt(data);
  return aResult.Assign(value) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}
