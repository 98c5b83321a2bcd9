// The table itself: hash preparation, probing, growth and shrinking,
// enumeration. The default hooks live in pldhash_stubs.cpp.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pldhash.h"

namespace {

constexpr PRUint32 kMinLog2 = 4;    // PL_DHASH_MIN_SIZE == 1 << kMinLog2
constexpr PRUint32 kLimitLog2 = 24; // PL_DHASH_SIZE_LIMIT == 1 << kLimitLog2

// 2^32 divided by the golden ratio: multiplying by it spreads weak hook
// hashes over the top bits, which pick the slot.
constexpr PLDHashNumber kGoldenRatio = 0x9E3779B9u;

inline PLDHashEntryHdr* EntryAt(const PLDHashTable* aTable, PRUint32 aIndex) {
  return reinterpret_cast<PLDHashEntryHdr*>(aTable->store + size_t(aIndex) * aTable->entryBytes);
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

// Hook hash -> prepared hash: even and at least 2, so it never reads as a
// free (0) or removed (1) header and leaves bit 0 for the collision flag.
PLDHashNumber PrepareHash(PLDHashTable* aTable, const void* aKey) {
  PLDHashNumber h = aTable->ops->hashKey(aTable, aKey);
  h *= kGoldenRatio;
  if (h < 2) h -= 2;
  return h & ~PL_DHASH_COLLISION_FLAG;
}

inline bool StoredHashIs(const PLDHashEntryHdr* aEntry, PLDHashNumber aKeyHash) {
  return (aEntry->keyHash & ~PL_DHASH_COLLISION_FLAG) == aKeyHash;
}

// The probe sequence of a prepared hash: the top log2 bits of the hash
// pick the first slot, the next log2 bits (forced odd, so that the walk
// reaches every slot) the step back to the next one.
class ProbeSequence {
 public:
  ProbeSequence(const PLDHashTable* aTable, PLDHashNumber aKeyHash)
      : mTable(aTable),
        mIndex(aKeyHash >> aTable->shift),
        mStep(((aKeyHash << Log2Of(aTable)) >> aTable->shift) | 1),
        mMask((PRUint32(1) << Log2Of(aTable)) - 1) {}
  ProbeSequence(const ProbeSequence&) = delete;
  ProbeSequence& operator=(const ProbeSequence&) = delete;

  PLDHashEntryHdr* Entry() const { return EntryAt(mTable, mIndex); }
  PLDHashEntryHdr* Next() {
    mIndex = (mIndex - mStep) & mMask;
    return Entry();
  }

 private:
  const PLDHashTable* mTable;
  PRUint32 mIndex;
  const PRUint32 mStep;
  const PRUint32 mMask;
};

// Finds aKey's live entry, or the slot where it would go. Look up and
// remove get a free slot when the key is absent; add gets the first removed
// slot on the probe path when there was one, and flags every live entry it
// passes so that removals along this chain leave removed markers.
PLDHashEntryHdr* SearchTable(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash,
                             PLDHashOperator aOp) {
  ProbeSequence probe(aTable, aKeyHash);
  PLDHashEntryHdr* entry = probe.Entry();
  if (PL_DHASH_ENTRY_IS_FREE(entry)) return entry;

  PLDHashMatchEntry matchEntry = aTable->ops->matchEntry;
  if (StoredHashIs(entry, aKeyHash) && matchEntry(aTable, entry, aKey)) return entry;

  PLDHashEntryHdr* firstRemoved = nullptr;
  for (;;) {
    if (PL_DHASH_ENTRY_IS_REMOVED(entry)) {
      if (!firstRemoved) firstRemoved = entry;
    } else if (aOp == PL_DHASH_ADD) {
      entry->keyHash |= PL_DHASH_COLLISION_FLAG;
    }

    entry = probe.Next();
    if (PL_DHASH_ENTRY_IS_FREE(entry)) {
      return (aOp == PL_DHASH_ADD && firstRemoved) ? firstRemoved : entry;
    }
    if (StoredHashIs(entry, aKeyHash) && matchEntry(aTable, entry, aKey)) return entry;
  }
}

// A free slot for a hash in a freshly built array (which has no removed
// slots), flagging the entries passed on the way.
PLDHashEntryHdr* FindFreeEntry(PLDHashTable* aTable, PLDHashNumber aKeyHash) {
  ProbeSequence probe(aTable, aKeyHash);
  PLDHashEntryHdr* entry = probe.Entry();
  while (!PL_DHASH_ENTRY_IS_FREE(entry)) {
    entry->keyHash |= PL_DHASH_COLLISION_FLAG;
    entry = probe.Next();
  }
  return entry;
}

// Replaces the array by one of capacity * 2^aDeltaLog2 slots (-1 halves,
// 0 rebuilds, +1 doubles) and moves every live entry over. On failure (size
// limit, no memory) the table is exactly as it was.
bool ChangeTable(PLDHashTable* aTable, int aDeltaLog2) {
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

PLDHashEntryHdr* AddEntry(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  const PRUint32 capacity = PL_DHASH_TABLE_SIZE(aTable);
  if (aTable->liveCount + aTable->removedSlots >= PL_DHASH_MAX_LOAD(aTable, capacity)) {
    // Many removed slots: a rebuild at the same size is enough.
    const int delta = aTable->removedSlots >= (capacity >> 2) ? 0 : 1;
    // Without a new array the table can still take entries until one free
    // slot is left: that last one keeps every probe sequence finite.
    if (!ChangeTable(aTable, delta) &&
        aTable->liveCount + aTable->removedSlots >= capacity - 1) {
      return nullptr;
    }
  }

  PLDHashEntryHdr* entry = SearchTable(aTable, aKey, aKeyHash, PL_DHASH_ADD);
  if (PL_DHASH_ENTRY_IS_LIVE(entry)) return entry;

  // The slot's state is read before initEntry runs: constructing an entry
  // in place may leave its header indeterminate.
  const PLDHashNumber oldHeader = entry->keyHash;
  PLDHashInitEntry initEntry = aTable->ops->initEntry;
  if (initEntry && !initEntry(aTable, entry, aKey)) {
    memset(entry + 1, 0, aTable->entryBytes - sizeof(PLDHashEntryHdr));
    entry->keyHash = oldHeader;
    return nullptr;
  }

  PLDHashNumber header = aKeyHash;
  if (oldHeader == PL_DHASH_REMOVED_HASH) {
    // A removed slot lies on some other key's chain.
    aTable->removedSlots--;
    header |= PL_DHASH_COLLISION_FLAG;
  }
  entry->keyHash = header;
  aTable->liveCount++;
  return entry;
}

void RemoveEntry(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  PLDHashEntryHdr* entry = SearchTable(aTable, aKey, aKeyHash, PL_DHASH_REMOVE);
  if (!PL_DHASH_ENTRY_IS_LIVE(entry)) return;
  PL_DHashTableRawRemove(aTable, entry);

  const PRUint32 capacity = PL_DHASH_TABLE_SIZE(aTable);
  if (capacity > PL_DHASH_MIN_SIZE && aTable->liveCount <= PL_DHASH_MIN_LOAD(aTable, capacity)) {
    (void)ChangeTable(aTable, -1);  // a failed shrink leaves a valid table
  }
}

}  // namespace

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
  switch (aOp) {
    case PL_DHASH_LOOKUP:
      return SearchTable(aTable, aKey, PrepareHash(aTable, aKey), PL_DHASH_LOOKUP);
    case PL_DHASH_ADD:
      return AddEntry(aTable, aKey, PrepareHash(aTable, aKey));
    case PL_DHASH_REMOVE:
      RemoveEntry(aTable, aKey, PrepareHash(aTable, aKey));
      return nullptr;
    default:
      return nullptr;
  }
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
    (void)ChangeTable(aTable, delta);  // on failure the old array stays valid
  }
  return ordinal;
}
