#ifndef pldhash_search_h__
#define pldhash_search_h__

// The table's look-up, add and remove steps (hash preparation, probing,
// claiming and freeing slots) as templates over how a key is hashed,
// matched and constructed. PL_DHashTableOperate instantiates them with
// PLDHashOpsHooks, which calls the table's operations table; a typed
// table instantiates them with hooks that call its entry type directly,
// so that its look-ups run inline. Both do the same steps on the same
// PLDHashTable, so a table may be used through either at any time, as
// long as the hooks compute what the table's operations table computes.
//
// A Hooks class has, all static:
//   PLDHashNumber HashKey(PLDHashTable*, const void* aKey)
//   bool MatchEntry(PLDHashTable*, const PLDHashEntryHdr*, const void* aKey)
//   bool InitEntry(PLDHashTable*, PLDHashEntryHdr*, const void* aKey)
//       (true when there is nothing to construct)
//   PRUint32 EntryBytes(const PLDHashTable*)
//
// Only pldhash and its typed layer use this header.

#include <stddef.h>
#include <string.h>

#include "pldhash.h"

namespace pldhash_detail {

// 2^32 divided by the golden ratio: multiplying by it spreads weak hook
// hashes over the top bits, which pick the slot.
constexpr PLDHashNumber kGoldenRatio = 0x9E3779B9u;

// Look-ups in tables of 2^15 slots and more (a megabyte of entries and
// up) prefetch the second slot of their probe sequence.
constexpr int kPrefetchFromLog2 = 15;

// Replaces the array by one of capacity * 2^aDeltaLog2 slots (-1 halves,
// 0 rebuilds, +1 doubles) and moves every live entry over with the
// moveEntry hook. False, with the table exactly as it was, when the size
// limit is reached or the hook gives no memory.
[[nodiscard]] bool ChangeTable(PLDHashTable* aTable, int aDeltaLog2);

// The hooks of the table's operations table.
struct PLDHashOpsHooks {
  static PLDHashNumber HashKey(PLDHashTable* aTable, const void* aKey) {
    return aTable->ops->hashKey(aTable, aKey);
  }
  static bool MatchEntry(PLDHashTable* aTable, const PLDHashEntryHdr* aEntry, const void* aKey) {
    return aTable->ops->matchEntry(aTable, aEntry, aKey);
  }
  static bool InitEntry(PLDHashTable* aTable, PLDHashEntryHdr* aEntry, const void* aKey) {
    PLDHashInitEntry initEntry = aTable->ops->initEntry;
    return !initEntry || initEntry(aTable, aEntry, aKey);
  }
  static PRUint32 EntryBytes(const PLDHashTable* aTable) { return aTable->entryBytes; }
};

template <class Hooks>
inline PLDHashEntryHdr* EntryAt(const PLDHashTable* aTable, PRUint32 aIndex) {
  return reinterpret_cast<PLDHashEntryHdr*>(aTable->store + size_t(aIndex) * Hooks::EntryBytes(aTable));
}

// Hook hash -> prepared hash: even and at least 2, so it never reads as a
// free (0) or removed (1) header and leaves bit 0 for the collision flag.
template <class Hooks>
inline PLDHashNumber PrepareHash(PLDHashTable* aTable, const void* aKey) {
  PLDHashNumber h = Hooks::HashKey(aTable, aKey);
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
      : mIndex(aKeyHash >> aTable->shift),
        mStep(((aKeyHash << (32 - aTable->shift)) >> aTable->shift) | 1),
        mMask((PRUint32(1) << (32 - aTable->shift)) - 1) {}
  ProbeSequence(const ProbeSequence&) = delete;
  ProbeSequence& operator=(const ProbeSequence&) = delete;

  PRUint32 Index() const { return mIndex; }
  // The index after the current one, without moving there.
  PRUint32 NextIndex() const { return (mIndex - mStep) & mMask; }
  void Advance() { mIndex = NextIndex(); }

 private:
  PRUint32 mIndex;
  const PRUint32 mStep;
  const PRUint32 mMask;
};

// Finds aKey's live entry, or the slot where it would go. Look up and
// remove get a free slot when the key is absent; add gets the first removed
// slot on the probe path when there was one, and flags every live entry it
// passes so that removals along this chain leave removed markers.
template <class Hooks, PLDHashOperator kOp>
inline PLDHashEntryHdr* SearchTable(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, aKeyHash >> aTable->shift);
  // In a table too large for the core's caches the second slot is likely a
  // cache miss of its own: ask for it now, so that the two loads overlap
  // when the first slot does not settle the search.
  if (aTable->shift <= 32 - kPrefetchFromLog2) {
    __builtin_prefetch(EntryAt<Hooks>(aTable, ProbeSequence(aTable, aKeyHash).NextIndex()));
  }
  if (PL_DHASH_ENTRY_IS_FREE(entry)) return entry;
  if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) return entry;

  ProbeSequence probe(aTable, aKeyHash);
  PLDHashEntryHdr* firstRemoved = nullptr;
  for (;;) {
    if (PL_DHASH_ENTRY_IS_REMOVED(entry)) {
      if (!firstRemoved) firstRemoved = entry;
    } else if (kOp == PL_DHASH_ADD) {
      entry->keyHash |= PL_DHASH_COLLISION_FLAG;
    }

    probe.Advance();
    entry = EntryAt<Hooks>(aTable, probe.Index());
    if (PL_DHASH_ENTRY_IS_FREE(entry)) {
      return (kOp == PL_DHASH_ADD && firstRemoved) ? firstRemoved : entry;
    }
    if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) return entry;
  }
}

// PL_DHASH_ADD: the live entry holding aKey, or a newly claimed and
// initialised one; null when the table cannot take it or InitEntry fails.
template <class Hooks>
inline PLDHashEntryHdr* AddEntry(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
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

  PLDHashEntryHdr* entry = SearchTable<Hooks, PL_DHASH_ADD>(aTable, aKey, aKeyHash);
  if (PL_DHASH_ENTRY_IS_LIVE(entry)) return entry;

  // The slot's state is read before InitEntry runs: constructing an entry
  // in place may leave its header indeterminate.
  const PLDHashNumber oldHeader = entry->keyHash;
  if (!Hooks::InitEntry(aTable, entry, aKey)) {
    memset(entry + 1, 0, Hooks::EntryBytes(aTable) - sizeof(PLDHashEntryHdr));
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

// PL_DHASH_REMOVE: removes aKey's entry if there is one, then halves the
// table when it is at or under its minimum load.
template <class Hooks>
inline void RemoveEntry(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  PLDHashEntryHdr* entry = SearchTable<Hooks, PL_DHASH_REMOVE>(aTable, aKey, aKeyHash);
  if (!PL_DHASH_ENTRY_IS_LIVE(entry)) return;
  PL_DHashTableRawRemove(aTable, entry);

  const PRUint32 capacity = PL_DHASH_TABLE_SIZE(aTable);
  if (capacity > PL_DHASH_MIN_SIZE && aTable->liveCount <= PL_DHASH_MIN_LOAD(aTable, capacity)) {
    (void)ChangeTable(aTable, -1);  // a failed shrink leaves a valid table
  }
}

// PL_DHashTableOperate's three operations (any other code: null).
template <class Hooks>
inline PLDHashEntryHdr* Operate(PLDHashTable* aTable, const void* aKey, PLDHashOperator aOp) {
  switch (aOp) {
    case PL_DHASH_LOOKUP:
      return SearchTable<Hooks, PL_DHASH_LOOKUP>(aTable, aKey, PrepareHash<Hooks>(aTable, aKey));
    case PL_DHASH_ADD:
      return AddEntry<Hooks>(aTable, aKey, PrepareHash<Hooks>(aTable, aKey));
    case PL_DHASH_REMOVE:
      RemoveEntry<Hooks>(aTable, aKey, PrepareHash<Hooks>(aTable, aKey));
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace pldhash_detail

#endif  // pldhash_search_h__
