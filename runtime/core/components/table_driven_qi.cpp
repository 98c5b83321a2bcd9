// Interface lookup by table, shared by every NS_IMPL_ISUPPORTS class.

#include "nsISupports.h"

// Adds the matching entry's byte offset to aThis and hands out that pointer with a reference the
// caller must release; a null iid ends the table.
nsresult NS_TableDrivenQI(void* aThis, const QITableEntry* entries, REFNSIID aIID,
                          void** aInstancePtr) {
  if (!aInstancePtr) return NS_ERROR_NULL_POINTER;
  *aInstancePtr = nullptr;
  if (!aThis || !entries || !entries[0].iid) return NS_NOINTERFACE;

  const QITableEntry* match = nullptr;
  if (aIID.Equals(NS_GET_IID(nsISupports))) {
    // A query for nsISupports takes the first entry, so one object and table give one pointer for
    // identity comparison.
    match = entries;
  } else {
    for (const QITableEntry* e = entries; e->iid; ++e) {
      if (e->iid->Equals(aIID)) {
        match = e;
        break;
      }
    }
  }
  if (!match) return NS_NOINTERFACE;

  nsISupports* found =
      reinterpret_cast<nsISupports*>(static_cast<char*>(aThis) + match->offset);
  found->AddRef();
  *aInstancePtr = found;
  return NS_OK;
}
