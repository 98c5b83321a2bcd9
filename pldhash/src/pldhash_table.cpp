// The table itself: hash preparation, probing, growth and shrinking,
// enumeration. The default hooks live in pldhash_stubs.cpp.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pldhash.h"
#include "pldhash_search.h"

namespace {

constexpr PRUint32 kMinLog2 = 4;    // PL_DHASH_MIN_SIZE == 1 << kMinLog2
constexpr PRUint32 kLimitLog2 = 24; // PL_DHASH_SIZE_LIMIT == 1 << kLimitLog2

using pldhash_detail::ProbeSequence;

inline PLDHashEntryHdr* EntryAt(const PLDHashTable* aTable, PRUint32 aIndex) {
  return pldhash_detail::EntryAt<pldhash_detail::PLDHashOpsHooks>(aTable, aIndex);
}

inline PRUint32 Log2Of(const PLDHashTable* aTable) { return 32 - PRUint32(aTable->shift); }

// Smallest log2 whose power of two is at least aValue (aValue >= 1).
PRUint32 CeilingLog2(PRUint32 aValue) {
  PRUint32 log2 = 0;
  while ((uint64_t(1) << log2) < aValue) ++log2;
  return log2;
}

// Bytes of an array of aCapacity entries, or false when that does not fit
// in the 32-bit byte count the allocation hook takes.
bool ArrayBytes(PRUint32 aCapacity, PRUint32 aEntryBytes, PRUint32* aBytes) {
  uint64_t bytes = uint64_t(aCapacity) * aEntryBytes;
  if (bytes > UINT32_MAX) return false;
  *aBytes = PRUint32(bytes);
  return true;
}

// A free slot for a hash in a freshly built array (which has no removed
// slots), flagging the entries passed on the way.
PLDHashEntryHdr* FindFreeEntry(PLDHashTable* aTable, PLDHashNumber aKeyHash) {
  ProbeSequence probe(aTable, aKeyHash);
  PLDHashEntryHdr* entry = EntryAt(aTable, probe.Index());
  while (!PL_DHASH_ENTRY_IS_FREE(entry)) {
    entry->keyHash |= PL_DHASH_COLLISION_FLAG;
    probe.Advance();
    entry = EntryAt(aTable, probe.Index());
  }
  return entry;
}

}  // namespace

bool pldhash_detail::ChangeTable(PLDHashTable* aTable, int aDeltaLog2) {
  const PRUint32 oldLog2 = Log2Of(aTable);
  const int newLog2 = int(oldLog2) + aDeltaLog2;
  if (newLog2 < int(kMinLog2) || newLog2 >= int(kLimitLog2)) return false;
  const PRUint32 newCapacity = PRUint32(1) << newLog2;
  PRUint32 nbytes;
  if (!ArrayBytes(newCapacity, aTable->entryBytes, &nbytes)) return false;
  char* newStore = static_cast<char*>(aTable->ops->allocTable(aTable, nbytes));
  if (!newStore) return false;

  const PRUint32 oldCapacity = PRUint32(1) << oldLog2;
  char* oldStore = aTable->store;
  aTable->shift = PRInt16(32 - newLog2);
  aTable->removedSlots = 0;
  aTable->resizeCount++;
  memset(newStore, 0, nbytes);
  aTable->store = newStore;

  PLDHashMoveEntry moveEntry = aTable->ops->moveEntry;
  for (PRUint32 i = 0; i < oldCapacity; ++i) {
    PLDHashEntryHdr* oldEntry =
        reinterpret_cast<PLDHashEntryHdr*>(oldStore + size_t(i) * aTable->entryBytes);
    if (!PL_DHASH_ENTRY_IS_LIVE(oldEntry)) continue;
    oldEntry->keyHash &= ~PL_DHASH_COLLISION_FLAG;
    PLDHashEntryHdr* newEntry = FindFreeEntry(aTable, oldEntry->keyHash);
    moveEntry(aTable, oldEntry, newEntry);
    newEntry->keyHash = oldEntry->keyHash;
  }

  aTable->ops->freeTable(aTable, oldStore);
  return true;
}

PRBool PL_DHashTableInit(PLDHashTable* aTable, const PLDHashTableOps* aOps, void* aUserData,
                         PRUint32 aEntrySize, PRUint32 aCapacity) {
  aTable->ops = aOps;
  aTable->userData = aUserData;
  aTable->store = nullptr;
  if (aEntrySize < sizeof(PLDHashEntryHdr)) return PR_FALSE;

  if (aCapacity < PL_DHASH_MIN_SIZE) aCapacity = PL_DHASH_MIN_SIZE;
  const PRUint32 log2 = CeilingLog2(aCapacity);
  if (log2 >= kLimitLog2) return PR_FALSE;
  const PRUint32 capacity = PRUint32(1) << log2;
  PRUint32 nbytes;
  if (!ArrayBytes(capacity, aEntrySize, &nbytes)) return PR_FALSE;

  aTable->shift = PRInt16(32 - log2);
  aTable->maxLoadFrac = PL_DHASH_MAX_LOAD_FRAC;
  aTable->minLoadFrac = PL_DHASH_MIN_LOAD_FRAC;
  aTable->entryBytes = aEntrySize;
  aTable->liveCount = 0;
  aTable->removedSlots = 0;
  aTable->resizeCount = 0;

  char* store = static_cast<char*>(aOps->allocTable(aTable, nbytes));
  if (!store) return PR_FALSE;
  memset(store, 0, nbytes);
  aTable->store = store;
  return PR_TRUE;
}

void PL_DHashTableFinish(PLDHashTable* aTable) {
  aTable->ops->finalize(aTable);
  if (!aTable->store) return;  // the init failed: there is no array

  const PRUint32 capacity = PL_DHASH_TABLE_SIZE(aTable);
  PLDHashClearEntry clearEntry = aTable->ops->clearEntry;
  for (PRUint32 i = 0; i < capacity; ++i) {
    PLDHashEntryHdr* entry = EntryAt(aTable, i);
    if (PL_DHASH_ENTRY_IS_LIVE(entry)) clearEntry(aTable, entry);
  }
  aTable->ops->freeTable(aTable, aTable->store);
}

PLDHashTable* PL_NewDHashTable(const PLDHashTableOps* aOps, void* aUserData,
                               PRUint32 aEntrySize, PRUint32 aCapacity) {
  PLDHashTable* table = static_cast<PLDHashTable*>(malloc(sizeof(PLDHashTable)));
  if (!table) return nullptr;
  if (!PL_DHashTableInit(table, aOps, aUserData, aEntrySize, aCapacity)) {
    free(table);
    return nullptr;
  }
  return table;
}

void PL_DHashTableDestroy(PLDHashTable* aTable) {
  if (!aTable) return;
  PL_DHashTableFinish(aTable);
  free(aTable);
}

PLDHashEntryHdr* PL_DHashTableOperate(PLDHashTable* aTable, const void* aKey,
                                      PLDHashOperator aOp) {
  return pldhash_detail::Operate<pldhash_detail::PLDHashOpsHooks>(aTable, aKey, aOp);
}

void PL_DHashTableRawRemove(PLDHashTable* aTable, PLDHashEntryHdr* aEntry) {
  // Read the header first: clearEntry may scribble over the whole entry.
  const PLDHashNumber keyHash = aEntry->keyHash;
  aTable->ops->clearEntry(aTable, aEntry);
  if (keyHash & PL_DHASH_COLLISION_FLAG) {
    // Another key's chain runs through here: keep it walkable.
    aEntry->keyHash = PL_DHASH_REMOVED_HASH;
    aTable->removedSlots++;
  } else {
    aEntry->keyHash = PL_DHASH_FREE_HASH;
  }
  aTable->liveCount--;
}

PRUint32 PL_DHashTableEnumerate(PLDHashTable* aTable, PLDHashEnumerator aEnumerator, void* aArg) {
  const PRUint32 capacity = PL_DHASH_TABLE_SIZE(aTable);
  PRUint32 ordinal = 0;
  bool removedAny = false;

  for (PRUint32 i = 0; i < capacity; ++i) {
    PLDHashEntryHdr* entry = EntryAt(aTable, i);
    if (!PL_DHASH_ENTRY_IS_LIVE(entry)) continue;
    const PRUint32 result = aEnumerator(aTable, entry, ordinal++, aArg);
    if (result & PL_DHASH_REMOVE) {
      PL_DHashTableRawRemove(aTable, entry);
      removedAny = true;
    }
    if (result & PL_DHASH_STOP) break;
  }

  if (removedAny &&
      (aTable->removedSlots >= (capacity >> 2) ||
       (capacity > PL_DHASH_MIN_SIZE &&
        aTable->liveCount <= PL_DHASH_MIN_LOAD(aTable, capacity)))) {
    // Size the array for the survivors with room to spare (1.5x).
    PRUint32 wanted = aTable->liveCount + aTable->liveCount / 2;
    if (wanted < PL_DHASH_MIN_SIZE) wanted = PL_DHASH_MIN_SIZE;
    const int delta = int(CeilingLog2(wanted)) - int(Log2Of(aTable));
    (void)pldhash_detail::ChangeTable(aTable, delta);  // on failure the old array stays valid
  }
  return ordinal;
}
