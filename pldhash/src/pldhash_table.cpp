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

using pldhash_detail::kFreeTag;
using pldhash_detail::kRemovedTag;
using pldhash_detail::PLDHashOpsHooks;
using pldhash_detail::ProbeSequence;

inline PLDHashEntryHdr* EntryAt(const PLDHashTable* aTable, PRUint32 aIndex) {
  return pldhash_detail::EntryAt<PLDHashOpsHooks>(aTable, aIndex);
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
PRUint32 FindFreeSlot(PLDHashTable* aTable, PLDHashNumber aKeyHash) {
  ProbeSequence probe(aTable, aKeyHash);
  while (aTable->tags[probe.Index()] != kFreeTag) {
    EntryAt(aTable, probe.Index())->keyHash |= PL_DHASH_COLLISION_FLAG;
    aTable->tags[probe.Index()] |= pldhash_detail::kTagCollisionFlag;
    probe.Advance();
  }
  return probe.Index();
}

// The tag array of a table of aCapacity slots, every slot free; null when
// there is no memory.
PRUint8* NewTags(PRUint32 aCapacity) { return static_cast<PRUint8*>(calloc(aCapacity, 1)); }

}  // namespace

bool pldhash_detail::ChangeTable(PLDHashTable* aTable, int aDeltaLog2) {
  const PRUint32 oldLog2 = Log2Of(aTable);
  const int newLog2 = int(oldLog2) + aDeltaLog2;
  if (newLog2 < int(kMinLog2) || newLog2 >= int(kLimitLog2)) return false;
  const PRUint32 newCapacity = PRUint32(1) << newLog2;
  PRUint32 nbytes;
  if (!ArrayBytes(newCapacity, aTable->entryBytes, &nbytes)) return false;
  // The tags first: the hooks then see the same calls as they would
  // without them.
  PRUint8* newTags = NewTags(newCapacity);
  if (!newTags) return false;
  char* newStore = static_cast<char*>(aTable->ops->allocTable(aTable, nbytes));
  if (!newStore) {
    free(newTags);
    return false;
  }

  const PRUint32 oldCapacity = PRUint32(1) << oldLog2;
  char* oldStore = aTable->store;
  PRUint8* oldTags = aTable->tags;
  aTable->shift = PRInt16(32 - newLog2);
  aTable->removedSlots = 0;
  aTable->resizeCount++;
  memset(newStore, 0, nbytes);
  aTable->store = newStore;
  aTable->tags = newTags;

  PLDHashMoveEntry moveEntry = aTable->ops->moveEntry;
  for (PRUint32 i = 0; i < oldCapacity; ++i) {
    const PRUint8 tag = oldTags[i];
    if (tag <= kRemovedTag) continue;
    PLDHashEntryHdr* oldEntry =
        reinterpret_cast<PLDHashEntryHdr*>(oldStore + size_t(i) * aTable->entryBytes);
    oldEntry->keyHash &= ~PL_DHASH_COLLISION_FLAG;
    const PRUint32 newIndex = FindFreeSlot(aTable, oldEntry->keyHash);
    PLDHashEntryHdr* newEntry = EntryAt<PLDHashOpsHooks>(aTable, newIndex);
    moveEntry(aTable, oldEntry, newEntry);
    newEntry->keyHash = oldEntry->keyHash;
    // A tag depends on the hash alone; the flag starts clear.
    newTags[newIndex] = tag & ~pldhash_detail::kTagCollisionFlag;
  }

  aTable->ops->freeTable(aTable, oldStore);
  free(oldTags);
  return true;
}

PRBool PL_DHashTableInit(PLDHashTable* aTable, const PLDHashTableOps* aOps, void* aUserData,
                         PRUint32 aEntrySize, PRUint32 aCapacity) {
  aTable->ops = aOps;
  aTable->userData = aUserData;
  aTable->store = nullptr;
  aTable->tags = nullptr;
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

  PRUint8* tags = NewTags(capacity);
  if (!tags) return PR_FALSE;
  char* store = static_cast<char*>(aOps->allocTable(aTable, nbytes));
  if (!store) {
    free(tags);
    return PR_FALSE;
  }
  memset(store, 0, nbytes);
  aTable->store = store;
  aTable->tags = tags;
  return PR_TRUE;
}

void PL_DHashTableFinish(PLDHashTable* aTable) {
  aTable->ops->finalize(aTable);
  if (!aTable->store) return;  // the init failed: there is no array

  const PRUint32 capacity = PL_DHASH_TABLE_SIZE(aTable);
  PLDHashClearEntry clearEntry = aTable->ops->clearEntry;
  for (PRUint32 i = 0; i < capacity; ++i) {
    if (aTable->tags[i] > kRemovedTag) clearEntry(aTable, EntryAt(aTable, i));
  }
  aTable->ops->freeTable(aTable, aTable->store);
  free(aTable->tags);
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
  return pldhash_detail::Operate<PLDHashOpsHooks>(aTable, aKey, aOp);
}

void PL_DHashTableRawRemove(PLDHashTable* aTable, PLDHashEntryHdr* aEntry) {
  // The array holds less than 4 GiB (ArrayBytes), so 32 bits divide.
  const PRUint32 offset = PRUint32(reinterpret_cast<char*>(aEntry) - aTable->store);
  pldhash_detail::RawRemoveAt<PLDHashOpsHooks>(aTable, aEntry, offset / aTable->entryBytes);
}

PRUint32 PL_DHashTableEnumerate(PLDHashTable* aTable, PLDHashEnumerator aEnumerator, void* aArg) {
  const PRUint32 capacity = PL_DHASH_TABLE_SIZE(aTable);
  PRUint32 ordinal = 0;
  bool removedAny = false;

  for (PRUint32 i = 0; i < capacity; ++i) {
    if (aTable->tags[i] <= kRemovedTag) continue;
    PLDHashEntryHdr* entry = EntryAt(aTable, i);
    const PRUint32 result = aEnumerator(aTable, entry, ordinal++, aArg);
    if (result & PL_DHASH_REMOVE) {
      pldhash_detail::RawRemoveAt<PLDHashOpsHooks>(aTable, entry, i);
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
