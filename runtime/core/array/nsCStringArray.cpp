// nsCStringArray: a list of owned 8-bit strings, and its tokenizer.

#include <string.h>

#include "nsVoidArray.h"

nsCString* nsCStringArray::CStringAt(PRInt32 aIndex) const {
  if (aIndex < 0 || uint32_t(aIndex) >= mStrings.Length()) return nullptr;
  return const_cast<nsCString*>(&mStrings[uint32_t(aIndex)]);
}

// An index out of range empties aResult and still returns true, so it looks like a stored empty
// string; false means that Assign failed.
bool nsCStringArray::CStringAt(PRInt32 aIndex, nsACString_internal& aResult) const {
  const nsCString* s = CStringAt(aIndex);
  if (s) return aResult.Assign(*s);
  aResult.Truncate();
  return true;
}

bool nsCStringArray::AppendCString(const nsACString_internal& aString) {
  return InsertCStringAt(aString, Count());
}

bool nsCStringArray::InsertCStringAt(const nsACString_internal& aString, PRInt32 aIndex) {
  // An index equal to the length is allowed, as AppendCString relies on it: with 3 strings, 3
  // appends and 4 is refused.
  if (aIndex < 0 || uint32_t(aIndex) > mStrings.Length()) return false;
  nsCString copy(aString);
  if (copy.IsVoid() && !aString.IsVoid()) return false;  // the copy ran out of memory
  return mStrings.InsertElementAt(uint32_t(aIndex), std::move(copy)) != nullptr;
}

bool nsCStringArray::RemoveCStringAt(PRInt32 aIndex) {
  if (aIndex < 0 || uint32_t(aIndex) >= mStrings.Length()) return false;
  mStrings.RemoveElementAt(uint32_t(aIndex));
  return true;
}

PRInt32 nsCStringArray::IndexOf(const nsACString_internal& aString) const {
  for (uint32_t i = 0; i < mStrings.Length(); ++i) {
    if (mStrings[i].Equals(aString)) return PRInt32(i);
  }
  return -1;
}

bool nsCStringArray::ParseString(const char* aData, const char* aDelims) {
  if (!aData) return true;
  if (!aDelims) aDelims = "";
  uint32_t before = mStrings.Length();
  const char* p = aData;
  while (*p) {
    // Runs of delimiters are skipped whole, so no token is empty: "a,,b" with "," gives "a" and
    // "b". Without delimiters the whole text is one token.
    size_t skip = strspn(p, aDelims);
    p += skip;
    if (!*p) break;
    size_t token = strcspn(p, aDelims);
    // The length is compared as a size_t, before the cast to 32 bits could cut it short.
    if (token > nsACString_internal::kMaxLength ||
        !AppendCString(nsDependentCSubstring(p, uint32_t(token)))) {
      // Takes back only what this call added; earlier strings stay.
      mStrings.RemoveElementsAt(before, mStrings.Length() - before);
      return false;
    }
    p += token;
  }
  return true;
}
