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
//   void ClearEntry(PLDHashTable*, PLDHashEntryHdr*)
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

// Slot tags (PLDHashTable::tags). A live entry's tag is TagOf its hash
// (even, 2 or more) with bit 0 a copy of the header's collision flag; so
// bit 0 is set exactly where a probe chain may run on past the slot.
constexpr PRUint8 kFreeTag = 0;
constexpr PRUint8 kRemovedTag = 1;
constexpr PRUint8 kTagCollisionFlag = 1;

// Where FindEntryIndex found nothing (no slot has this index).
constexpr PRUint32 kNoSlot = PL_DHASH_SIZE_LIMIT;

// Replaces the array by one of capacity * 2^aDeltaLog2 slots (-1 halves,
// 0 rebuilds, +1 doubles) and moves every live entry over with the
// moveEntry hook. False, with the table exactly as it was, when the size
// limit is reached or no memory is to be had.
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
  static void ClearEntry(PLDHashTable* aTable, PLDHashEntryHdr* aEntry) {
    aTable->ops->clearEntry(aTable, aEntry);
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

// The tag of a prepared hash (collision flag clear): the top 7 bits of a
// second multiplicative mix, so that it depends on all of the hash and not
// mostly on the bits that chose the slot (keys met at one slot often share
// those), 1 to 127, shifted over the flag bit: 2 to 254, even.
inline PRUint8 TagOf(PLDHashNumber aKeyHash) {
  const PRUint32 top = (aKeyHash * 0x85EBCA6Bu) >> 25;
  return PRUint8((top ? top : 1) << 1);
}

// Whether a slot's tag is aTag with or without the collision flag (never
// for a free or removed slot, as aTag is 2 or more).
inline bool TagMatches(PRUint8 aSlotTag, PRUint8 aTag) {
  return (aSlotTag & ~kTagCollisionFlag) == aTag;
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
  void Advance() { mIndex = (mIndex - mStep) & mMask; }

 private:
  PRUint32 mIndex;
  const PRUint32 mStep;
  const PRUint32 mMask;
};

// PL_DHASH_LOOKUP: the index of aKey's live slot, or of the free slot that
// ends its probe sequence. Only the tags are read until one matches aKey's
// tag, so that a miss stays within the small tag array.
template <class Hooks>
inline PRUint32 FindSlot(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  const PRUint8 tag = TagOf(aKeyHash);
  const PRUint8* tags = aTable->tags;
  // The first slot settles most searches: try it before the probe
  // sequence's step is worked out.
  const PRUint32 first = aKeyHash >> aTable->shift;
  const PRUint8 firstTag = tags[first];
  if (TagMatches(firstTag, tag)) {
    const PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, first);
    if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) return first;
  } else if (firstTag == kFreeTag) {
    return first;
  }
  ProbeSequence probe(aTable, aKeyHash);
  for (;;) {
    probe.Advance();
    const PRUint8 slotTag = tags[probe.Index()];
    if (slotTag == kFreeTag) return probe.Index();
    if (TagMatches(slotTag, tag)) {
      const PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, probe.Index());
      if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) {
        return probe.Index();
      }
    }
  }
}

// Add: the index of aKey's live slot, or of the slot to claim for it: the
// first removed slot on the probe path when there was one, otherwise the
// free slot that ends it. Every live entry passed gets the collision flag,
// so that removals along this chain leave removed markers.
template <class Hooks>
inline PRUint32 FindSlotForAdd(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  constexpr PRUint32 kNone = kNoSlot;
  const PRUint8 tag = TagOf(aKeyHash);
  PRUint8* tags = aTable->tags;
  ProbeSequence probe(aTable, aKeyHash);
  PRUint32 firstRemoved = kNone;
  for (;;) {
    const PRUint8 slotTag = tags[probe.Index()];
    if (slotTag == kFreeTag) return firstRemoved != kNone ? firstRemoved : probe.Index();
    if (slotTag == kRemovedTag) {
      if (firstRemoved == kNone) firstRemoved = probe.Index();
    } else {
      if (TagMatches(slotTag, tag)) {
        const PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, probe.Index());
        if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) {
          return probe.Index();
        }
      }
      // An entry flagged before needs no write.
      if (!(slotTag & kTagCollisionFlag)) {
        EntryAt<Hooks>(aTable, probe.Index())->keyHash |= PL_DHASH_COLLISION_FLAG;
        tags[probe.Index()] = slotTag | kTagCollisionFlag;
      }
    }
    probe.Advance();
  }
}

// SearchTable for PL_DHashTableOperate: the slot's entry.
template <class Hooks, PLDHashOperator kOp>
inline PLDHashEntryHdr* SearchTable(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  const PRUint32 index = kOp == PL_DHASH_ADD ? FindSlotForAdd<Hooks>(aTable, aKey, aKeyHash)
                                             : FindSlot<Hooks>(aTable, aKey, aKeyHash);
  return EntryAt<Hooks>(aTable, index);
}

// PL_DHashTableRawRemove on the live entry of slot aIndex.
template <class Hooks>
inline void RawRemoveAt(PLDHashTable* aTable, PLDHashEntryHdr* aEntry, PRUint32 aIndex) {
  // Read the header first: clearEntry may scribble over the whole entry.
  const PLDHashNumber keyHash = aEntry->keyHash;
  Hooks::ClearEntry(aTable, aEntry);
  if (keyHash & PL_DHASH_COLLISION_FLAG) {
    // Another key's chain runs through here: keep it walkable.
    aEntry->keyHash = PL_DHASH_REMOVED_HASH;
    aTable->tags[aIndex] = kRemovedTag;
    aTable->removedSlots++;
  } else {
    aEntry->keyHash = PL_DHASH_FREE_HASH;
    aTable->tags[aIndex] = kFreeTag;
  }
  aTable->liveCount--;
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

  const PRUint32 index = FindSlotForAdd<Hooks>(aTable, aKey, aKeyHash);
  PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, index);
  // The slot's state comes from its tag: constructing an entry in place
  // may leave its header indeterminate.
  const PRUint8 oldTag = aTable->tags[index];
  if (oldTag > kRemovedTag) return entry;

  if (!Hooks::InitEntry(aTable, entry, aKey)) {
    memset(entry + 1, 0, Hooks::EntryBytes(aTable) - sizeof(PLDHashEntryHdr));
    entry->keyHash = oldTag == kRemovedTag ? PL_DHASH_REMOVED_HASH : PL_DHASH_FREE_HASH;
    return nullptr;
  }

  PLDHashNumber header = aKeyHash;
  PRUint8 tag = TagOf(aKeyHash);
  if (oldTag == kRemovedTag) {
    // A removed slot lies on some other key's chain.
    aTable->removedSlots--;
    header |= PL_DHASH_COLLISION_FLAG;
    tag |= kTagCollisionFlag;
  }
  entry->keyHash = header;
  aTable->tags[index] = tag;
  aTable->liveCount++;
  return entry;
}

// Look up and remove: the index of aKey's live slot, or kNoSlot. The walk
// ends at the first slot with bit 0 clear, free or not: a live entry that
// no add has passed over cannot lie before aKey's slot on aKey's chain
// (the add that put aKey further on would have flagged it, and a flag
// stays until a rebuild, which sets it afresh). So a miss most often ends
// at its first slot, whatever lives there. Header and tag carry the same
// bit 0 (a removed slot's 1 included); the form below reads the headers,
// FindEntryIndexByTags the tags.
template <class Hooks>
inline PRUint32 FindEntryIndexByHeaders(PLDHashTable* aTable, const void* aKey,
                                        PLDHashNumber aKeyHash) {
  ProbeSequence probe(aTable, aKeyHash);
  for (;;) {
    const PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, probe.Index());
    if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) {
      return probe.Index();
    }
    if (!(entry->keyHash & PL_DHASH_COLLISION_FLAG)) return kNoSlot;
    probe.Advance();
  }
}

template <class Hooks>
inline PRUint32 FindEntryIndexByTags(PLDHashTable* aTable, const void* aKey,
                                     PLDHashNumber aKeyHash) {
  const PRUint8 tag = TagOf(aKeyHash);
  const PRUint8* tags = aTable->tags;
  const PRUint32 first = aKeyHash >> aTable->shift;
  PRUint8 slotTag = tags[first];
  if (TagMatches(slotTag, tag)) {
    const PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, first);
    if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) return first;
  }
  if (!(slotTag & kTagCollisionFlag)) return kNoSlot;
  ProbeSequence probe(aTable, aKeyHash);
  for (;;) {
    probe.Advance();
    slotTag = tags[probe.Index()];
    if (TagMatches(slotTag, tag)) {
      const PLDHashEntryHdr* entry = EntryAt<Hooks>(aTable, probe.Index());
      if (StoredHashIs(entry, aKeyHash) && Hooks::MatchEntry(aTable, entry, aKey)) {
        return probe.Index();
      }
    }
    if (!(slotTag & kTagCollisionFlag)) return kNoSlot;
  }
}

// Tables below 2^kTagsFromLog2 slots (up to some 100 KB of entries) stay
// within the core's nearest caches, where a tag read before each entry
// costs a hit more than it saves a miss: they search the headers. Larger
// ones search the tags.
constexpr int kTagsFromLog2 = 12;

template <class Hooks>
inline PRUint32 FindEntryIndex(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  return aTable->shift > 32 - kTagsFromLog2 ? FindEntryIndexByHeaders<Hooks>(aTable, aKey, aKeyHash)
                                            : FindEntryIndexByTags<Hooks>(aTable, aKey, aKeyHash);
}

// Look up: aKey's live entry, or null.
template <class Hooks>
inline PLDHashEntryHdr* FindEntry(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  const PRUint32 index = FindEntryIndex<Hooks>(aTable, aKey, aKeyHash);
  return index != kNoSlot ? EntryAt<Hooks>(aTable, index) : nullptr;
}

// PL_DHASH_REMOVE: removes aKey's entry if there is one, then halves the
// table when it is at or under its minimum load.
template <class Hooks>
inline void RemoveEntry(PLDHashTable* aTable, const void* aKey, PLDHashNumber aKeyHash) {
  const PRUint32 index = FindEntryIndex<Hooks>(aTable, aKey, aKeyHash);
  if (index == kNoSlot) return;
  RawRemoveAt<Hooks>(aTable, EntryAt<Hooks>(aTable, index), index);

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
