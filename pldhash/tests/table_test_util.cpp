/*
 * Runs a PLDHashTable on hooks that count their calls, and checks a whole table for internal
 * consistency. The hooks reach their TestHooks through the table's userData, so counters, failure
 * switches and the hash function belong to one table and can be changed between operations.
 * Lookup, Add and Remove pass the address of a 32-bit key, which the hash, match and init hooks
 * read back as such. TableIsConsistent walks the slots, compares headers, tags and counters, and
 * searches for each live key in three ways.
 */
#include "table_test_util.h"

#include <stdlib.h>
#include <string.h>

#include "pldhash_search.h"

namespace {

TestHooks* HooksOf(PLDHashTable* aTable) { return static_cast<TestHooks*>(aTable->userData); }

void* CountingAlloc(PLDHashTable* aTable, PRUint32 aNBytes) {
  TestHooks* hooks = HooksOf(aTable);
  hooks->allocCalls++;
  // The call and its size are recorded before failAlloc is consulted, so a refused request shows
  // up in the counts too.
  hooks->allocSizes.push_back(aNBytes);
  if (hooks->failAlloc) return nullptr;
  return malloc(aNBytes);
}

void CountingFree(PLDHashTable* aTable, void* aPtr) {
  HooksOf(aTable)->freeCalls++;
  free(aPtr);
}

PLDHashNumber HashHook(PLDHashTable* aTable, const void* aKey) {
  TestHooks* hooks = HooksOf(aTable);
  hooks->hashCalls++;
  return hooks->hash(*static_cast<const PRUint32*>(aKey));
}

PRBool MatchHook(PLDHashTable*, const PLDHashEntryHdr* aEntry, const void* aKey) {
  return reinterpret_cast<const TestEntry*>(aEntry)->key == *static_cast<const PRUint32*>(aKey);
}

void MoveHook(PLDHashTable* aTable, const PLDHashEntryHdr* aFrom, PLDHashEntryHdr* aTo) {
  HooksOf(aTable)->moveCalls++;
  PL_DHashMoveEntryStub(aTable, aFrom, aTo);
}

void ClearHook(PLDHashTable* aTable, PLDHashEntryHdr* aEntry) {
  HooksOf(aTable)->clearCalls++;
  TestEntry* entry = reinterpret_cast<TestEntry*>(aEntry);
  entry->key = 0xDEADBEEF;  // show that the table rewrites the header itself
  entry->value = 0xDEADBEEF;
}

void FinalizeHook(PLDHashTable* aTable) { HooksOf(aTable)->finalizeCalls++; }

PRBool InitHook(PLDHashTable* aTable, PLDHashEntryHdr* aEntry, const void* aKey) {
  TestHooks* hooks = HooksOf(aTable);
  hooks->initCalls++;
  TestEntry* entry = reinterpret_cast<TestEntry*>(aEntry);
  entry->key = *static_cast<const PRUint32*>(aKey);
  entry->value = 0;
  // The entry has been filled by now even when failInit makes the hook report failure, so a failed
  // add still overwrites the key and value bytes of its slot.
  return hooks->failInit ? PR_FALSE : PR_TRUE;
}

const PLDHashTableOps kOps = {CountingAlloc, CountingFree, HashHook,     MatchHook,
                              MoveHook,      ClearHook,    FinalizeHook, InitHook};
const PLDHashTableOps kOpsWithoutInit = {CountingAlloc, CountingFree, HashHook,     MatchHook,
                                         MoveHook,      ClearHook,    FinalizeHook, nullptr};

// Inverse of the table's golden-ratio multiplier modulo 2^32 (Newton's
// iteration: each step doubles the number of correct low bits).
constexpr PLDHashNumber InverseOfGolden() {
  PLDHashNumber a = 0x9E3779B9u;
  // An odd number is its own inverse modulo 8, so the start has 3 correct low bits. The steps
  // raise that to 6, 12, 24 and 48, past the 32 needed.
  PLDHashNumber x = a;
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}
static_assert(PLDHashNumber(InverseOfGolden() * 0x9E3779B9u) == 1u);

}  // namespace

const PLDHashTableOps* TestOps() { return &kOps; }
const PLDHashTableOps* TestOpsWithoutInit() { return &kOpsWithoutInit; }

PLDHashNumber HookHashFor(PLDHashNumber aPrepared) { return aPrepared * InverseOfGolden(); }

PRUint32 IndexOf(const PLDHashTable& aTable, const PLDHashEntryHdr* aEntry) {
  return PRUint32((reinterpret_cast<const char*>(aEntry) - aTable.store) / aTable.entryBytes);
}

TestEntry* Lookup(PLDHashTable* aTable, PRUint32 aKey) {
  PLDHashEntryHdr* hdr = PL_DHashTableOperate(aTable, &aKey, PL_DHASH_LOOKUP);
  // A miss comes back as a header that is not busy, so it is turned into null here.
  return PL_DHASH_ENTRY_IS_BUSY(hdr) ? reinterpret_cast<TestEntry*>(hdr) : nullptr;
}

TestEntry* Add(PLDHashTable* aTable, PRUint32 aKey) {
  return reinterpret_cast<TestEntry*>(PL_DHashTableOperate(aTable, &aKey, PL_DHASH_ADD));
}

void Remove(PLDHashTable* aTable, PRUint32 aKey) {
  (void)PL_DHashTableOperate(aTable, &aKey, PL_DHASH_REMOVE);  // remove always gives null
}

::testing::AssertionResult TableIsConsistent(PLDHashTable* aTable) {
  const PRUint32 capacity = Capacity(*aTable);
  if (capacity < PL_DHASH_MIN_SIZE || capacity >= PL_DHASH_SIZE_LIMIT)
    return ::testing::AssertionFailure() << "capacity " << capacity << " out of bounds";
  PRUint32 live = 0, removed = 0;
  for (PRUint32 i = 0; i < capacity; ++i) {
    TestEntry* entry = EntryAt(*aTable, i);
    // A live header 0x50000001 wants the tag TagOf(0x50000000) | 1: the tag is computed without
    // the collision flag, which then returns in bit 0.
    PLDHashNumber h = entry->hdr.keyHash;
    // The tag array must say what the header says.
    const PRUint8 wantedTag = h == PL_DHASH_FREE_HASH      ? pldhash_detail::kFreeTag
                              : h == PL_DHASH_REMOVED_HASH ? pldhash_detail::kRemovedTag
                              : PRUint8(pldhash_detail::TagOf(h & ~PL_DHASH_COLLISION_FLAG) |
                                        (h & PL_DHASH_COLLISION_FLAG));
    if (aTable->tags[i] != wantedTag)
      return ::testing::AssertionFailure() << "slot " << i << " has header " << h << " but tag "
                                           << int(aTable->tags[i]);
    if (h == PL_DHASH_FREE_HASH) continue;
    if (h == PL_DHASH_REMOVED_HASH) {
      ++removed;
      continue;
    }
    ++live;
    if ((h & ~PL_DHASH_COLLISION_FLAG) < 2)
      return ::testing::AssertionFailure() << "slot " << i << " has header " << h;
    TestEntry* found = Lookup(aTable, entry->key);
    // Comparing addresses also catches duplicates: of two slots with one key, a lookup returns one
    // and the other fails here. The hash hook must still give each key the hash it was added with.
    if (found != entry)
      return ::testing::AssertionFailure() << "key " << entry->key << " in slot " << i
                                           << " is not found there by a lookup";
    // The searches that stop at the first unflagged slot, by headers and
    // by tags, find it too.
    using Hooks = pldhash_detail::PLDHashOpsHooks;
    const PRUint32 key = entry->key;
    const PLDHashNumber keyHash = pldhash_detail::PrepareHash<Hooks>(aTable, &key);
    if (pldhash_detail::FindEntryIndexByHeaders<Hooks>(aTable, &key, keyHash) != i ||
        pldhash_detail::FindEntryIndexByTags<Hooks>(aTable, &key, keyHash) != i)
      return ::testing::AssertionFailure() << "key " << key << " in slot " << i
                                           << " is not found there by an early-stopping search";
  }
  if (live != aTable->liveCount)
    return ::testing::AssertionFailure() << live << " live headers, liveCount "
                                         << aTable->liveCount;
  if (removed != aTable->removedSlots)
    return ::testing::AssertionFailure() << removed << " removed headers, removedSlots "
                                         << aTable->removedSlots;
  // Of 16 slots at most 15 may be live or removed, because a search for an absent key may need a
  // free slot to end at.
  if (live + removed > capacity - 1)
    return ::testing::AssertionFailure() << "no free slot left";
  return ::testing::AssertionSuccess();
}

// mHooks is declared before mOk, so the hooks exist when Init calls the allocator through their
// address.
TestTable::TestTable(PRUint32 aCapacity, const PLDHashTableOps* aOps)
    : mOk(PL_DHashTableInit(&mTable, aOps, &mHooks, sizeof(TestEntry), aCapacity)) {}

TestTable::~TestTable() {
  // Finish calls the hooks, which are still alive because members are destroyed after this body.
  if (mOk) PL_DHashTableFinish(&mTable);
}
