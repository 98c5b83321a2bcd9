/*
 * Two component objects that each hold one 16-bit text in mData. Setters copy the caller's text in
 * and getters copy it out, so neither side keeps a pointer into the other's buffer. Both classes
 * share the two helpers below, which turn a failed copy into NS_ERROR_OUT_OF_MEMORY.
 */
#include "nsSupportsStrings.h"

#include <cstring>

#include "nsMemory.h"

namespace {

nsresult CopyText(const nsAString_internal& aFrom, nsAString_internal& aTo) {
  return aTo.Assign(aFrom) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

nsresult NewTextCopy(const nsString& aText, PRUnichar** aResult) {
  // Checked before the copy is made, as a buffer with nowhere to go would leak.
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = ToNewUnicode(aText);
  return *aResult ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

}  // namespace

NS_IMPL_ISUPPORTS1(nsSupportsString, nsISupportsString)

NS_IMETHODIMP nsSupportsString::GetData(nsAString_internal& aData) { return CopyText(mData, aData); }
NS_IMETHODIMP nsSupportsString::SetData(const nsAString_internal& aData) {
  return CopyText(aData, mData);
}
NS_IMETHODIMP nsSupportsString::ToString(PRUnichar** aResult) { return NewTextCopy(mData, aResult); }

NS_IMPL_ISUPPORTS2(nsPrefLocalizedString, nsIPrefLocalizedString, nsISupportsString)

NS_IMETHODIMP nsPrefLocalizedString::GetData(PRUnichar** aResult) {
  return NewTextCopy(mData, aResult);
}
NS_IMETHODIMP nsPrefLocalizedString::SetData(const PRUnichar* aData) {
  if (!aData) {
    mData.Truncate();
    return NS_OK;
  }
  return mData.Assign(aData) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}
NS_IMETHODIMP nsPrefLocalizedString::SetDataWithLength(PRUint32 aLength, const PRUnichar* aData) {
  // Null with length 0 sets the empty text; null with length 3, say, is refused and mData stays as
  // it was.
  if (!aData) return aLength ? NS_ERROR_NULL_POINTER : SetData(nullptr);
  // The explicit length keeps embedded NULs: 'a', 0, 'b' with length 3 stores three units, though
  // a reader of ToString's terminated copy stops after 'a'.
  return mData.Assign(aData, aLength) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}
NS_IMETHODIMP nsPrefLocalizedString::ToString(PRUnichar** aResult) {
  return NewTextCopy(mData, aResult);
}
NS_IMETHODIMP nsPrefLocalizedString::GetData(nsAString_internal& aData) {
  return CopyText(mData, aData);
}
NS_IMETHODIMP nsPrefLocalizedString::SetData(const nsAString_internal& aData) {
  return CopyText(aData, mData);
}
