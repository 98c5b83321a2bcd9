// Behaviour of the raw table at its edges: sizing, hash preparation, probe
// chains and collision flags, removed slots, growth, shrinking, rebuilds,
// enumeration, and failing hooks.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pldhash.h"
#include "pldhash_search.h"
#include "table_test_util.h"

namespace {

// Prepared hashes with known probe sequences in a 16-slot table (shift 28):
// first index = top 4 bits, step = next 4 bits forced odd.
constexpr PLDHashNumber kChain5Step1 = 0x50000000u;   // slots 5, 4, 3, ...
// The probe moves down by the step modulo 16. Here the second digit A (10) is forced odd to 11, so
// slot 5 is followed by 5 - 11 = 10, then 15, then 4. An odd step shares no factor with a
// power-of-two capacity, so a chain reaches every slot before it repeats.
constexpr PLDHashNumber kChain5Step11 = 0x5A000000u;  // slots 5, 10, 15, ...

// ---- Sizing ------------------------------------------------------------------

TEST(pldhashInit, CapacityIsRoundedToAPowerOfTwoWithinLimits) {
  struct Case {
    PRUint32 requested;
    bool ok;
    PRUint32 capacity;
    PRInt16 shift;
  };
  // The shift is 32 minus the base-2 logarithm of the capacity, so that hash >> shift gives a slot
  // index. A request for 17 rounds up to 32 = 2^5 and gives shift 27; 2^23 gives 9. One past 2^23
  // would round to 2^24 and is refused, while small requests, zero included, get the 16-slot
  // minimum.
  static const Case kCases[] = {
      {0, true, 16, 28},
      {1, true, 16, 28},
      {15, true, 16, 28},
      {16, true, 16, 28},
      {17, true, 32, 27},
      {1000, true, 1024, 22},
      {1u << 23, true, 1u << 23, 9},
      {(1u << 23) + 1, false, 0, 0},
      {1u << 24, false, 0, 0},
      {0xFFFFFFFFu, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "requested capacity " << c.requested);
    // Fresh hooks for each case keep the call counts below absolute, so no case sees the
    // allocations of the one before.
    TestHooks hooks;
    PLDHashTable table;
    // Header-only entries keep the 2^23-slot case at 32 MiB.
    PRBool ok = PL_DHashTableInit(&table, TestOps(), &hooks, sizeof(PLDHashEntryHdr),
                                  c.requested);
    ASSERT_EQ(bool(ok), c.ok);
    if (!ok) {
      EXPECT_EQ(hooks.allocCalls, 0) << "a refused size allocates nothing";
      continue;
    }
    EXPECT_EQ(Capacity(table), c.capacity);
    EXPECT_EQ(table.shift, c.shift);
    // Load limits are fractions of 256: 192 means three quarters full (12 of 16 slots) and 64
    // means one quarter (8 of 32). The resize tests further down rely on these two defaults.
    EXPECT_EQ(table.maxLoadFrac, 192);
    EXPECT_EQ(table.minLoadFrac, 64);
    EXPECT_EQ(table.liveCount, 0u);
    EXPECT_EQ(table.removedSlots, 0u);
    EXPECT_EQ(table.resizeCount, 0u);
    EXPECT_EQ(table.userData, &hooks);
    ASSERT_EQ(hooks.allocSizes.size(), 1u);
    // The recorded size is exactly the entry array, so the per-slot tags array is not counted in
    // what the hook is asked for.
    EXPECT_EQ(hooks.allocSizes[0], c.capacity * sizeof(PLDHashEntryHdr));
    for (PRUint32 i = 0; i < c.capacity; ++i) {
      const PLDHashEntryHdr* hdr =
          reinterpret_cast<const PLDHashEntryHdr*>(table.store + i * table.entryBytes);
      // A header of 0 marks a free slot, so a new table has to start with zeroed headers. The
      // assertion is fatal to avoid up to 2^23 failure messages.
      ASSERT_EQ(hdr->keyHash, 0u) << "slot " << i << " of a fresh table is not free";
    }
    PL_DHashTableFinish(&table);
    EXPECT_EQ(hooks.freeCalls, 1);
  }
}

TEST(pldhashInit, RefusesEntrySizesThatCannotWork) {
  struct Case {
    const char* name;
    PRUint32 entrySize;
    PRUint32 capacity;
  };
  // An entry must hold at least the 4-byte header, which rules out 0 and 3. In the last case both
  // numbers are acceptable alone, but 8192 * 2^20 = 2^33 bytes does not fit a 32-bit size. Each
  // refusal has to come before the allocation hook is called.
  static const Case kCases[] = {
      {"no room for the header", 0, 16},
      {"three bytes", 3, 16},
      {"array beyond 4 GiB", 8192, 1u << 20},
  };
  for (const Case& c : kCases) {
    TestHooks hooks;
    PLDHashTable table;
    EXPECT_FALSE(PL_DHashTableInit(&table, TestOps(), &hooks, c.entrySize, c.capacity)) << c.name;
    EXPECT_EQ(hooks.allocCalls, 0) << c.name;
  }
}

TEST(pldhashInit, FailsWhenTheArrayCannotBeHad) {
  TestHooks hooks;
  hooks.failAlloc = true;
  PLDHashTable table;
  EXPECT_FALSE(PL_DHashTableInit(&table, TestOps(), &hooks, sizeof(TestEntry), 16));
  // The hook counts the failed request too, so one call and no free shows that init tried once and
  // had nothing to give back. The table is not finished here, because init did not succeed.
  EXPECT_EQ(hooks.allocCalls, 1);
  EXPECT_EQ(hooks.freeCalls, 0);
}

TEST(pldhashInit, HeapTableIsInitialisedAndDestroyed) {
  TestHooks hooks;
  PLDHashTable* table = PL_NewDHashTable(TestOps(), &hooks, sizeof(TestEntry), 40);
  ASSERT_NE(table, nullptr);
  // The request for 40 rounds up to 64, the same rule as for a table the caller provides.
  EXPECT_EQ(Capacity(*table), 64u);
  ASSERT_NE(Add(table, 7), nullptr);
  PL_DHashTableDestroy(table);
  // Destroying the table also finishes it: the one live entry, key 7, is cleared, the finalize
  // hook runs once and the entry array is freed.
  EXPECT_EQ(hooks.clearCalls, 1);
  EXPECT_EQ(hooks.finalizeCalls, 1);
  EXPECT_EQ(hooks.freeCalls, 1);

  // 2^24 is over the size limit, so the heap variant reports the failed init as null. Destroy
  // accepts that null, which lets a caller clean up without testing first.
  EXPECT_EQ(PL_NewDHashTable(TestOps(), &hooks, sizeof(TestEntry), 1u << 24), nullptr);
  PL_DHashTableDestroy(nullptr);
}

// ---- Hash preparation --------------------------------------------------------

TEST(pldhashPrepare, HookHashesAreMixedMadeEvenAndKeptAwayFromZeroAndOne) {
  struct Case {
    const char* name;
    PLDHashNumber hookHash;
    PLDHashNumber stored;
  };
  // The hook's hash is multiplied by 0x9E3779B9 modulo 2^32. Results 0 and 1 are reserved for free
  // and removed headers, so 2 is subtracted from them, wrapping to 0xFFFFFFFE and 0xFFFFFFFF. Bit
  // 0 is then cleared because the header uses it as the collision flag. For hook hash 2 the
  // product 0x13C6EF372 loses its top bit and leaves 0x3C6EF372.
  static const Case kCases[] = {
      {"0 mixes to 0 and becomes 0xFFFFFFFE", 0, 0xFFFFFFFEu},
      {"mixes to 1, becomes 0xFFFFFFFF, stored even", HookHashFor(1), 0xFFFFFFFEu},
      {"mixes to 2, kept", HookHashFor(2), 2},
      {"mixes to 3, bit 0 cleared", HookHashFor(3), 2},
      {"1 mixes to the multiplier itself", 1, 0x9E3779B8u},
      {"2 wraps modulo 2^32", 2, 0x3C6EF372u},
  };
  for (const Case& c : kCases) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    PLDHashNumber hookHash = c.hookHash;
    // HookHashFor gives the hook value that mixes to the wanted result, so a test can choose the
    // prepared hash directly. The lambda copies the value and ignores the key.
    table.hooks().hash = [hookHash](PRUint32) { return hookHash; };
    TestEntry* entry = Add(table.get(), 1);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->hdr.keyHash, c.stored) << c.name;
    // A 16-slot table indexes by the top four bits, so 0x9E3779B8 lands in slot 9 and 0xFFFFFFFE
    // in slot 15.
    EXPECT_EQ(IndexOf(*table.get(), &entry->hdr), c.stored >> 28) << c.name;
    EXPECT_EQ(Lookup(table.get(), 1), entry) << c.name;
  }
}

TEST(pldhashPrepare, ConstantZeroHashStillTellsKeysApart) {
  TestTable table(64);
  ASSERT_TRUE(table.ok());
  // With one hash for all keys they share a single probe chain, and only the key comparison can
  // tell them apart.
  table.hooks().hash = [](PRUint32) { return 0u; };
  for (PRUint32 k = 1; k <= 40; ++k) {
    TestEntry* e = Add(table.get(), k);
    ASSERT_NE(e, nullptr);
    e->value = k * 10;
  }
  // Forty entries stay under the maximum load of 48 in 64 slots, and the 20 left here stay above
  // the minimum load of 16. The chain is therefore not rehashed, and lookups have to step over the
  // removed slots.
  for (PRUint32 k = 1; k <= 40; k += 2) Remove(table.get(), k);
  EXPECT_TRUE(TableIsConsistent(table.get()));
  for (PRUint32 k = 1; k <= 40; ++k) {
    TestEntry* e = Lookup(table.get(), k);
    if (k % 2) {
      EXPECT_EQ(e, nullptr) << "removed key " << k;
    } else {
      ASSERT_NE(e, nullptr) << "key " << k;
      EXPECT_EQ(e->value, k * 10);
      // Bit 0 is masked out because it depends on whether a later add passed this entry, not on
      // the key's hash.
      EXPECT_EQ(e->hdr.keyHash & ~1u, 0xFFFFFFFEu);
    }
  }
  EXPECT_EQ(Lookup(table.get(), 1000), nullptr);
}

// ---- Operations --------------------------------------------------------------

TEST(pldhashOperate, LookupInAnEmptyTableReturnsAFreeEntry) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  PRUint32 key = 42;
  PLDHashEntryHdr* hdr = PL_DHashTableOperate(table.get(), &key, PL_DHASH_LOOKUP);
  // A raw lookup reports a miss through a non-null entry that is not busy, so callers must test
  // the entry's state and not the pointer. The Lookup helper used elsewhere turns a miss into
  // null.
  ASSERT_NE(hdr, nullptr);
  EXPECT_TRUE(PL_DHASH_ENTRY_IS_FREE(hdr));
  EXPECT_EQ(table.hooks().initCalls, 0);
}

TEST(pldhashOperate, AddingAPresentKeyReturnsTheSameEntry) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  TestEntry* first = Add(table.get(), 5);
  ASSERT_NE(first, nullptr);
  first->value = 99;
  TestEntry* again = Add(table.get(), 5);
  // The pointer can be compared because no resize happens between the two adds; a rebuild would
  // move the entry to a new array.
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->value, 99u);
  EXPECT_EQ(table->liveCount, 1u);
  EXPECT_EQ(table.hooks().initCalls, 1) << "a present key is not constructed again";
}

TEST(pldhashOperate, RemovingAnAbsentKeyChangesNothing) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  ASSERT_NE(Add(table.get(), 1), nullptr);
  PRUint32 resizes = table->resizeCount;
  PRUint32 key = 2;
  // Remove returns null whether or not the key was there, so the counters below are what show that
  // nothing happened.
  EXPECT_EQ(PL_DHashTableOperate(table.get(), &key, PL_DHASH_REMOVE), nullptr);
  EXPECT_EQ(table->liveCount, 1u);
  EXPECT_EQ(table->removedSlots, 0u);
  EXPECT_EQ(table->resizeCount, resizes);
  EXPECT_EQ(table.hooks().clearCalls, 0);
}

TEST(pldhashOperate, UnknownOperationCodesDoNothing) {
  static const PRUint32 kCodes[] = {3, 4, 0x80000000u, 0xFFFFFFFFu};
  for (PRUint32 code : kCodes) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    ASSERT_NE(Add(table.get(), 1), nullptr);
    // The count is taken after the add, which hashes its key as well. An unchanged value later
    // shows that an unknown code is turned away before the key is hashed.
    int hashes = table.hooks().hashCalls;
    PRUint32 key = 1;
    EXPECT_EQ(PL_DHashTableOperate(table.get(), &key, static_cast<PLDHashOperator>(code)),
              nullptr)
        << "code " << code;
    EXPECT_EQ(table->liveCount, 1u) << "code " << code;
    EXPECT_EQ(table.hooks().hashCalls, hashes) << "code " << code;
    // This comes after the check on the hash count because the lookup itself calls the hash hook.
    EXPECT_NE(Lookup(table.get(), 1), nullptr) << "code " << code;
  }
}

TEST(pldhashOperate, FailedInitEntryLeavesTheTableAsItWas) {
  struct Case {
    const char* name;
    bool slotWasRemoved;
  };
  static const Case kCases[] = {{"into a free slot", false}, {"into a removed slot", true}};
  for (const Case& c : kCases) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    // All keys follow slots 5, 4, 3. With keys 1 and 2 in place, key 3 claims free slot 3, or slot
    // 5 when removing key 1 has left a removed slot at the head of the chain.
    table.hooks().hash = [](PRUint32) { return HookHashFor(kChain5Step1); };
    ASSERT_NE(Add(table.get(), 1), nullptr);  // slot 5
    ASSERT_NE(Add(table.get(), 2), nullptr);  // slot 4, flags slot 5
    if (c.slotWasRemoved) Remove(table.get(), 1);  // slot 5 becomes removed
    // The counts are saved after the optional removal, so they describe the state the failed add
    // must leave behind.
    const PRUint32 live = table->liveCount;
    const PRUint32 removed = table->removedSlots;

    table.hooks().failInit = true;
    EXPECT_EQ(Add(table.get(), 3), nullptr) << c.name;
    EXPECT_EQ(table->liveCount, live) << c.name;
    EXPECT_EQ(table->removedSlots, removed) << c.name;
    // The claimed slot keeps its header; its own bytes are zeroed.
    TestEntry* claimed = EntryAt(*table.get(), c.slotWasRemoved ? 5 : 3);
    // Header 0 means free and 1 means removed. The failed claim must leave the state it found:
    // turning the removed slot 5 into a free one would end the search for key 2 before it reaches
    // slot 4.
    EXPECT_EQ(claimed->hdr.keyHash, c.slotWasRemoved ? 1u : 0u) << c.name;
    EXPECT_EQ(claimed->key, 0u) << c.name;
    EXPECT_EQ(claimed->value, 0u) << c.name;
    EXPECT_EQ(Lookup(table.get(), 3), nullptr) << c.name;
    EXPECT_TRUE(TableIsConsistent(table.get())) << c.name;
  }
}

TEST(pldhashOperate, TablesWithoutInitEntryClaimSlotsForTheCaller) {
  TestTable table(16, TestOpsWithoutInit());
  ASSERT_TRUE(table.ok());
  TestEntry* e = Add(table.get(), 9);
  ASSERT_NE(e, nullptr);
  // Matching reads the key stored in the entry, so it has to be written before the next operation
  // that may probe this slot.
  e->key = 9;  // the caller fills the entry in
  EXPECT_EQ(Lookup(table.get(), 9), e);
  EXPECT_EQ(table.hooks().initCalls, 0);
}

// ---- Probe chains, collision flags, removed slots ------------------------------

TEST(pldhashChains, ProbeSequenceFollowsTheSecondHash) {
  struct Case {
    PLDHashNumber prepared;
    PRUint32 slots[4];  // where the first four keys on this chain land
  };
  static const Case kCases[] = {
      {kChain5Step1, {5, 4, 3, 2}},
      {kChain5Step11, {5, 10, 15, 4}},
      {0xF2000000u, {15, 12, 9, 6}},  // step 3
      {0x0E000000u, {0, 1, 2, 3}},    // step 15 = -1 modulo 16
  };
  for (const Case& c : kCases) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    PLDHashNumber prepared = c.prepared;
    // Equal prepared hashes force each new key past those already placed, so the landing slots
    // spell out the probe sequence. For 0xF2000000 the step digit 2 becomes 3, which gives 15, 12,
    // 9, 6.
    table.hooks().hash = [prepared](PRUint32) { return HookHashFor(prepared); };
    for (PRUint32 k = 0; k < 4; ++k) {
      TestEntry* e = Add(table.get(), k);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(IndexOf(*table.get(), &e->hdr), c.slots[k])
          << "hash 0x" << std::hex << c.prepared << std::dec << ", key " << k;
    }
  }
}

TEST(pldhashChains, AddSetsCollisionFlagsOnTheEntriesItPasses) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  table.hooks().hash = [](PRUint32) { return HookHashFor(kChain5Step1); };
  ASSERT_NE(Add(table.get(), 1), nullptr);
  // A collision flag is set when an add walks past a live entry on its way to another slot. It
  // records that the chain goes on beyond this slot, which removal has to know.
  EXPECT_EQ(EntryAt(*table.get(), 5)->hdr.keyHash, kChain5Step1) << "nothing passed it yet";
  ASSERT_NE(Add(table.get(), 2), nullptr);
  ASSERT_NE(Add(table.get(), 3), nullptr);
  EXPECT_EQ(EntryAt(*table.get(), 5)->hdr.keyHash, kChain5Step1 | 1);
  EXPECT_EQ(EntryAt(*table.get(), 4)->hdr.keyHash, kChain5Step1 | 1);
  EXPECT_EQ(EntryAt(*table.get(), 3)->hdr.keyHash, kChain5Step1) << "end of the chain";
  // Lookups do not flag.
  table.hooks().hash = [](PRUint32) { return HookHashFor(0x30000000u); };
  // This search starts at slot 3, finds another hash there, steps to free slot 2 and ends. It
  // passes an entry just as an add would, but must leave its header unchanged.
  EXPECT_EQ(Lookup(table.get(), 77), nullptr);
  EXPECT_EQ(EntryAt(*table.get(), 3)->hdr.keyHash, kChain5Step1);
}

TEST(pldhashChains, RemovalFreesUnflaggedSlotsAndMarksFlaggedOnes) {
  struct Case {
    const char* name;
    PRUint32 removedKey;
    PRUint32 slot;
    PLDHashNumber header;
    PRUint32 removedSlots;
  };
  // Keys 1, 2, 3 on one chain: slots 5 and 4 are flagged, slot 3 is not.
  static const Case kCases[] = {
      {"end of chain, never passed over", 3, 3, 0, 0},
      {"head of chain, passed over", 1, 5, 1, 1},
      {"middle of chain, passed over", 2, 4, 1, 1},
  };
  for (const Case& c : kCases) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    table.hooks().hash = [](PRUint32) { return HookHashFor(kChain5Step1); };
    for (PRUint32 k = 1; k <= 3; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
    Remove(table.get(), c.removedKey);
    // An unflagged slot can go straight back to free (0), since no chain runs through it. A
    // flagged one must become removed (1), because searches stop at a free slot.
    EXPECT_EQ(EntryAt(*table.get(), c.slot)->hdr.keyHash, c.header) << c.name;
    EXPECT_EQ(table->removedSlots, c.removedSlots) << c.name;
    EXPECT_EQ(table->liveCount, 2u) << c.name;
    for (PRUint32 k = 1; k <= 3; ++k) {
      // Removing key 1 is the telling case: keys 2 and 3 also start at slot 5, and they stay
      // reachable only because that slot is marked removed and not free.
      EXPECT_EQ(Lookup(table.get(), k) != nullptr, k != c.removedKey)
          << c.name << ": lookup of key " << k << " after the removal";
    }
    EXPECT_TRUE(TableIsConsistent(table.get())) << c.name;
  }
}

TEST(pldhashChains, AddReusesTheFirstRemovedSlotAndFlagsIt) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  // Keys 1 to 4 share one chain; key 5 has the same first index, step 1.
  table.hooks().hash = [](PRUint32 k) {
    // 0x51000000 has step digit 1, already odd, while the 0 in 0x50000000 is forced to 1. Both
    // hashes therefore walk slots 5, 4, 3 although they differ.
    return HookHashFor(k == 5 ? 0x51000000u : kChain5Step1);
  };
  for (PRUint32 k = 1; k <= 3; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  Remove(table.get(), 2);  // slot 4 removed
  Remove(table.get(), 1);  // slot 5 removed
  // Both removed slots were flagged by later adds, so they count as removed. Key 3, in slot 3, is
  // now the only live entry.
  ASSERT_EQ(table->removedSlots, 2u);

  // A present key is found past the removed slots, not put into one.
  EXPECT_EQ(IndexOf(*table.get(), &Add(table.get(), 3)->hdr), 3u);
  // Add has to search the chain to its end before reusing a slot. Taking slot 5 at once would
  // store key 3 a second time.
  EXPECT_EQ(table->removedSlots, 2u);

  // An absent key takes the first removed slot on its path: the one at its
  // first index, here.
  TestEntry* e = Add(table.get(), 4);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(IndexOf(*table.get(), &e->hdr), 5u);
  // The new entry keeps the flag because key 3 still sits further along this chain. Without it,
  // removing key 4 would free slot 5 and cut key 3 off.
  EXPECT_EQ(e->hdr.keyHash, kChain5Step1 | 1);
  EXPECT_EQ(table->removedSlots, 1u);
  EXPECT_EQ(table->liveCount, 2u);

  // Key 5 passes live slot 5 and takes removed slot 4, flagged because
  // it lies on the first chain.
  e = Add(table.get(), 5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(IndexOf(*table.get(), &e->hdr), 4u);
  EXPECT_EQ(e->hdr.keyHash, 0x51000000u | 1);
  EXPECT_EQ(table->removedSlots, 0u);
  EXPECT_TRUE(TableIsConsistent(table.get()));
}

TEST(pldhashChains, RawRemoveNeverShrinks) {
  TestTable table(64);
  ASSERT_TRUE(table.ok());
  for (PRUint32 k = 0; k < 20; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  // Raw removal takes the entry itself and skips the load check, so pointers into the array stay
  // valid across the loop. Ordinary removes would have halved this table once 16 entries were
  // left.
  for (PRUint32 k = 0; k < 20; ++k) PL_DHashTableRawRemove(table.get(), &Lookup(table.get(), k)->hdr);
  EXPECT_EQ(table->liveCount, 0u);
  EXPECT_EQ(Capacity(*table.get()), 64u);
  EXPECT_EQ(table->resizeCount, 0u);
  EXPECT_EQ(table.hooks().clearCalls, 20);
  EXPECT_TRUE(TableIsConsistent(table.get()));
}

// ---- Growth, shrinking, rebuilds -----------------------------------------------

TEST(pldhashResize, GrowsOnTheAddThatFindsTheTableAtMaximumLoad) {
  struct Case {
    PRUint32 capacity;
    PRUint32 maxLoad;
  };
  // The maximum load is three quarters of the capacity. A table may hold exactly that many
  // entries; the add that starts with this number already present causes the growth.
  static const Case kCases[] = {{16, 12}, {32, 24}, {64, 48}, {1024, 768}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
    TestTable table(c.capacity);
    ASSERT_TRUE(table.ok());
    // The multiplied keys are distinct, and the largest, 767 * 7919 = 6073873, is below 0xABCDEF =
    // 11259375. The add after the loop therefore brings a new key.
    for (PRUint32 k = 0; k < c.maxLoad; ++k) ASSERT_NE(Add(table.get(), k * 7919), nullptr);
    EXPECT_EQ(Capacity(*table.get()), c.capacity);
    EXPECT_EQ(table->resizeCount, 0u);
    ASSERT_NE(Add(table.get(), 0xABCDEF), nullptr);
    EXPECT_EQ(Capacity(*table.get()), 2 * c.capacity);
    EXPECT_EQ(table->resizeCount, 1u);
    EXPECT_EQ(table->liveCount, c.maxLoad + 1);
    // The new key is not among the moves, which shows that the table grows before it places the
    // entry.
    EXPECT_EQ(table.hooks().moveCalls, int(c.maxLoad)) << "every live entry moves once";
    EXPECT_TRUE(TableIsConsistent(table.get()));
  }
}

TEST(pldhashResize, ShrinksOnTheRemoveThatReachesMinimumLoad) {
  struct Case {
    PRUint32 capacity;
    PRUint32 shrinksAt;  // live entries left by the remove that halves
  };
  // The halving point is a quarter of the capacity, the boundary included: 8 of 32 slots triggers
  // it, and 8 entries fit below the 16-slot maximum load of 12.
  static const Case kCases[] = {{32, 8}, {64, 16}, {256, 64}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
    TestTable table(c.capacity);
    ASSERT_TRUE(table.ok());
    // The inclusive bound adds one entry more than the threshold, so the single remove below lands
    // exactly on it.
    for (PRUint32 k = 0; k <= c.shrinksAt; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
    ASSERT_EQ(Capacity(*table.get()), c.capacity);
    Remove(table.get(), c.shrinksAt);
    EXPECT_EQ(table->liveCount, c.shrinksAt);
    EXPECT_EQ(Capacity(*table.get()), c.capacity / 2);
    EXPECT_EQ(table->resizeCount, 1u);
    EXPECT_TRUE(TableIsConsistent(table.get()));
  }
}

TEST(pldhashResize, SixteenSlotTableNeverShrinks) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  // Twelve entries is the maximum load of 16 slots without going over it. Emptying the table then
  // passes every lower load, and the capacity stays at the minimum.
  for (PRUint32 k = 0; k < 12; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  for (PRUint32 k = 0; k < 12; ++k) Remove(table.get(), k);
  EXPECT_EQ(Capacity(*table.get()), 16u);
  EXPECT_EQ(table->resizeCount, 0u);
  EXPECT_EQ(table->liveCount, 0u);
}

TEST(pldhashResize, PiledUpRemovedSlotsCauseASameSizeRebuild) {
  struct Case {
    PRUint32 removed;  // flagged entries removed from a 12-entry chain
    PRUint32 capacityAfter;
  };
  // 12 keys on one chain: the first 11 are flagged. Removing r of them
  // leaves 12 - r live and r removed slots, 12 in all = maximum load.
  static const Case kCases[] = {{3, 32}, {4, 16}, {6, 16}, {11, 16}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.removed << " removed slots");
    TestTable table;
    ASSERT_TRUE(table.ok());
    table.hooks().hash = [](PRUint32 k) {
      // Keys from 100 up get hashes of their own that start at slot 3: key 100 gives 0x300000C8.
      // Shifting the key left by one keeps bit 0 clear for the collision flag.
      return HookHashFor(k < 100 ? kChain5Step1 : 0x30000000u + (k << 1));
    };
    for (PRUint32 k = 0; k < 12; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
    for (PRUint32 k = 0; k < c.removed; ++k) Remove(table.get(), k);
    ASSERT_EQ(table->removedSlots, c.removed);
    ASSERT_EQ(table->resizeCount, 0u);

    // The load check counts live and removed slots together, so this add finds 12 in use and
    // rebuilds. With at least a quarter of the slots removed (4 of 16), dropping them is enough
    // and the size stays. With 3 removed there are 9 live entries, and the table doubles.
    ASSERT_NE(Add(table.get(), 100), nullptr);
    EXPECT_EQ(Capacity(*table.get()), c.capacityAfter);
    EXPECT_EQ(table->resizeCount, 1u);
    EXPECT_EQ(table->removedSlots, 0u) << "a rebuild drops every removed slot";
    EXPECT_EQ(table->liveCount, 12 - c.removed + 1);
    EXPECT_TRUE(TableIsConsistent(table.get()));
    // The survivors were placed behind slots that no longer exist as removed, so finding them
    // shows that the rebuild probed afresh for each one.
    for (PRUint32 k = c.removed; k < 12; ++k) EXPECT_NE(Lookup(table.get(), k), nullptr) << k;
  }
}

// ---- Failing allocation --------------------------------------------------------

TEST(pldhashResize, FailedGrowthKeepsOneFreeSlotAndReportsNull) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  for (PRUint32 k = 0; k < 12; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  // From here each add over the maximum load tries to grow and fails. The failure is set only now
  // so that the first 12 adds run normally.
  table.hooks().failAlloc = true;

  // Overloaded but with free slots to spare, adds go on.
  for (PRUint32 k = 12; k < 15; ++k) {
    // Keys 12, 13 and 14 raise the count to 15 of 16 slots, each after a growth attempt that
    // failed.
    ASSERT_NE(Add(table.get(), k), nullptr) << "key " << k;
    EXPECT_EQ(Capacity(*table.get()), 16u);
  }
  // One free slot left: the add fails and changes nothing.
  const int inits = table.hooks().initCalls;
  EXPECT_EQ(Add(table.get(), 15), nullptr);
  // The load check comes before the search for the key, so a present key gets null as well.
  // Callers cannot read null from an add as proof that the key is absent.
  EXPECT_EQ(Add(table.get(), 3), nullptr) << "even a present key: the table cannot take adds";
  EXPECT_EQ(table->liveCount, 15u);
  EXPECT_EQ(table.hooks().initCalls, inits);
  EXPECT_TRUE(TableIsConsistent(table.get()));
  // A search for an absent key stops only at a free slot. In a full table it would circle for
  // ever, which is why the last free slot is kept.
  EXPECT_EQ(Lookup(table.get(), 999), nullptr) << "lookups of absent keys still end";

  // Memory back: the next add grows the table.
  table.hooks().failAlloc = false;
  ASSERT_NE(Add(table.get(), 15), nullptr);
  EXPECT_EQ(Capacity(*table.get()), 32u);
  EXPECT_TRUE(TableIsConsistent(table.get()));
}

TEST(pldhashResize, FailedShrinkIsIgnored) {
  TestTable table(32);
  ASSERT_TRUE(table.ok());
  // Nine entries in 32 slots is one above the minimum load of 8, so the remove below asks for a
  // smaller array and is refused.
  for (PRUint32 k = 0; k < 9; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  table.hooks().failAlloc = true;
  Remove(table.get(), 0);
  EXPECT_EQ(Capacity(*table.get()), 32u);
  EXPECT_EQ(table->liveCount, 8u);
  EXPECT_EQ(table->resizeCount, 0u);
  EXPECT_TRUE(TableIsConsistent(table.get()));
  table.hooks().failAlloc = false;
  // Seven entries are left, still at or below the minimum load, so the shrink is tried again
  // without any record of the earlier failure.
  Remove(table.get(), 1);
  EXPECT_EQ(Capacity(*table.get()), 16u) << "the next remove shrinks";
}

// The table never asks for 2^24 slots: at 2^23 it fills up to one free
// slot and then refuses adds.
TEST(pldhashResize, LargestTableRefusesToGrowPastTheSizeLimit) {
  TestHooks hooks;
  PLDHashTable table;
  // The ops without initEntry are enough here, as the claimed entry is never filled in. The array
  // takes 2^23 * 8 bytes, or 64 MiB.
  ASSERT_TRUE(PL_DHashTableInit(&table, TestOpsWithoutInit(), &hooks, 8, 1u << 23));
  const PRUint32 capacity = 1u << 23;
  // Forge live headers into all but the last two slots (filling 8 million
  // slots through adds would be slow); these slots are never searched.
  for (PRUint32 i = 0; i < capacity - 2; ++i) {
    TestEntry* e = reinterpret_cast<TestEntry*>(table.store + size_t(i) * 8);
    e->hdr.keyHash = 2;  // any live header; these slots are never searched
    // Each slot has a one-byte tag derived from its hash. It must agree with the header, so
    // forging one means forging both.
    table.tags[i] = pldhash_detail::TagOf(2);
  }
  // Adds normally keep this count. The load check reads it, so it has to match the forged headers
  // for the table to look nearly full.
  table.liveCount = capacity - 2;
  // The shift is 9 at this size, and 0xFFFFFFFE >> 9 = 2^23 - 1, the last index. That slot is one
  // of the two left free, so the add ends on its first probe.
  hooks.hash = [](PRUint32) { return HookHashFor(0xFFFFFFFEu); };  // lands on the last slot

  PRUint32 key = 1;
  PLDHashEntryHdr* e = PL_DHashTableOperate(&table, &key, PL_DHASH_ADD);
  ASSERT_NE(e, nullptr) << "the one-but-last free slot is still taken";
  EXPECT_EQ(table.liveCount, capacity - 1);
  key = 2;
  // One free slot is left now and growth is not possible, so the add fails just as it does after a
  // failed allocation in a small table.
  EXPECT_EQ(PL_DHashTableOperate(&table, &key, PL_DHASH_ADD), nullptr);
  EXPECT_EQ(table.liveCount, capacity - 1);
  // The single call is the one from init. The size limit is checked before the hook is asked for
  // memory.
  EXPECT_EQ(hooks.allocCalls, 1) << "no array of 2^24 slots was asked for";
  EXPECT_EQ(PL_DHASH_TABLE_SIZE(&table), capacity);
  // Headers were forged: drop them before finishing.
  memset(table.store, 0, size_t(capacity) * 8);
  // Zero tags go with zeroed headers, so finishing finds both arrays in agreement and no forged
  // entry to treat as live.
  memset(table.tags, 0, capacity);
  PL_DHashTableFinish(&table);
}

// ---- Enumeration ---------------------------------------------------------------

struct EnumLog {
  PLDHashOperator answer = PL_DHASH_NEXT;
  // The default is larger than any ordinal these tests reach, so a log left unchanged walks the
  // whole table.
  PRUint32 stopAt = 0xFFFFFFFFu;  // ordinal that gets PL_DHASH_STOP too
  std::vector<PRUint32> ordinals;
  std::vector<PRUint32> slots;
};

// Enumeration callback that records the ordinal and slot of each visit, then gives the answer set
// in the log. The EnumLog passed as the argument must outlive the walk.
PLDHashOperator LogEntry(PLDHashTable* aTable, PLDHashEntryHdr* aEntry, PRUint32 aNumber,
                         void* aArg) {
  EnumLog* log = static_cast<EnumLog*>(aArg);
  log->ordinals.push_back(aNumber);
  log->slots.push_back(IndexOf(*aTable, aEntry));
  // Stop is a flag combined with the main answer, so an entry can be removed and end the walk in
  // one step.
  return aNumber == log->stopAt ? log->answer | PL_DHASH_STOP : log->answer;
}

TEST(pldhashEnumerate, VisitsLiveEntriesInSlotOrderWithOrdinals) {
  TestTable table(64);
  ASSERT_TRUE(table.ok());
  for (PRUint32 k = 0; k < 30; ++k) ASSERT_NE(Add(table.get(), k * 31 + 5), nullptr);
  // Ten of the 30 entries go, leaving 20. That is above the minimum load of 16 for 64 slots, so
  // the table keeps its size.
  for (PRUint32 k = 0; k < 30; k += 3) Remove(table.get(), k * 31 + 5);
  EnumLog log;
  EXPECT_EQ(PL_DHashTableEnumerate(table.get(), LogEntry, &log), 20u);
  // A wrong size is fatal here because the loop below indexes both vectors up to 20.
  ASSERT_EQ(log.ordinals.size(), 20u);
  for (PRUint32 i = 0; i < 20; ++i) {
    EXPECT_EQ(log.ordinals[i], i);
    if (i) {
      EXPECT_LT(log.slots[i - 1], log.slots[i]);
    }
  }
  EXPECT_EQ(table->resizeCount, 0u) << "an enumeration that removes nothing moves nothing";
}

TEST(pldhashEnumerate, StopAndRemoveAnswers) {
  struct Case {
    const char* name;
    PLDHashOperator answer;
    PRUint32 stopAt;
    PRUint32 visited;
    PRUint32 liveAfter;
  };
  // The visit count includes the entry that answered stop, so stopping at ordinal 4 gives 5.
  // Removal applies to the stopping entry too: with stop at ordinal 2, three entries go and 7 of
  // 10 remain.
  static const Case kCases[] = {
      {"stop at the first", PL_DHASH_NEXT, 0, 1, 10},
      {"stop at the fifth", PL_DHASH_NEXT, 4, 5, 10},
      {"remove all", PL_DHASH_REMOVE, 0xFFFFFFFFu, 10, 0},
      {"remove and stop at the first", PL_DHASH_REMOVE, 0, 1, 9},
      {"remove up to the third, then stop", PL_DHASH_REMOVE, 2, 3, 7},
  };
  for (const Case& c : kCases) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    for (PRUint32 k = 0; k < 10; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
    EnumLog log;
    log.answer = c.answer;
    log.stopAt = c.stopAt;
    EXPECT_EQ(PL_DHashTableEnumerate(table.get(), LogEntry, &log), c.visited) << c.name;
    EXPECT_EQ(table->liveCount, c.liveAfter) << c.name;
    EXPECT_EQ(table.hooks().clearCalls, int(10 - c.liveAfter)) << c.name;
    EXPECT_TRUE(TableIsConsistent(table.get())) << c.name;
  }
}

TEST(pldhashEnumerate, RemovalsShrinkOrRebuildAfterTheWalk) {
  struct Case {
    const char* name;
    PRUint32 capacity;
    PRUint32 entries;
    PRUint32 removeEvery;  // remove ordinals divisible by this (0: none)
    PRUint32 capacityAfter;
    bool rebuilt;
  };
  // The new size is worked out once, after the walk, from the live entries left. With 250 of 1024
  // live, below the minimum load of 256, one and a half times 250 is 375, which rounds up to 512.
  // An emptied table drops straight to 16 in one rebuild, not by repeated halving.
  static const Case kCases[] = {
      {"all of a 64-slot table", 64, 40, 1, 16, true},
      {"all of a 1024-slot table", 1024, 700, 1, 16, true},
      {"half of 40 in 64 slots: 20 live, above minimum load", 64, 40, 2, 64, false},
      {"half of 32 in 64 slots: 16 live, at minimum load", 64, 32, 2, 32, true},
      {"half of 500 in 1024 slots: 250 live, 375 wanted", 1024, 500, 2, 512, true},
      {"none", 64, 40, 0, 64, false},
  };
  for (const Case& c : kCases) {
    TestTable table(c.capacity);
    ASSERT_TRUE(table.ok());
    // Key k alone in slot k: no chains, so removals leave no removed slots.
    const int shift = table->shift;
    // Shifting the key into the index bits puts it in its own slot: with shift 26, key 1 becomes
    // 0x04000000 and lands in slot 1. Keys start at 1 because a mixed hash of 0 would be replaced
    // by 0xFFFFFFFE and land in the last slot.
    table.hooks().hash = [shift](PRUint32 k) { return HookHashFor(k << shift); };
    for (PRUint32 k = 1; k <= c.entries; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
    ASSERT_EQ(Capacity(*table.get()), c.capacity);
    // A lambda without captures converts to the plain function pointer that enumeration takes, so
    // the divisor has to travel through the argument pointer.
    struct Arg {
      PRUint32 every;
    } arg{c.removeEvery};
    PL_DHashTableEnumerate(
        table.get(),
        [](PLDHashTable*, PLDHashEntryHdr*, PRUint32 aNumber, void* aArg) {
          PRUint32 every = static_cast<Arg*>(aArg)->every;
          // Testing for zero first avoids a division by zero in the case that removes nothing.
          return (every && aNumber % every == 0) ? PL_DHASH_REMOVE : PL_DHASH_NEXT;
        },
        &arg);
    EXPECT_EQ(Capacity(*table.get()), c.capacityAfter) << c.name;
    EXPECT_EQ(table->resizeCount, c.rebuilt ? 1u : 0u) << c.name;
    EXPECT_TRUE(TableIsConsistent(table.get())) << c.name;
  }
}

PLDHashOperator RemoveChainHead(PLDHashTable*, PLDHashEntryHdr* aEntry, PRUint32,
                                void*) {
  // The choice goes by key and not by ordinal because the walk follows slot order. On this chain
  // later keys lie in lower slots, so the last key added is visited first.
  return reinterpret_cast<TestEntry*>(aEntry)->key < 4 ? PL_DHASH_REMOVE : PL_DHASH_NEXT;
}

TEST(pldhashEnumerate, RemovedSlotsFromAWalkTriggerASameSizeRebuild) {
  struct Case {
    PRUint32 onChain;  // keys 0..onChain-1 on one chain; keys 0..3 removed
    bool rebuilt;
  };
  // Removing 4 flagged entries leaves 4 removed slots = 16 >> 2; removing
  // only 3 flagged ones (the 4th, chain end, is not flagged) does not.
  static const Case kCases[] = {{5, true}, {4, false}};
  for (const Case& c : kCases) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    table.hooks().hash = [](PRUint32) { return HookHashFor(kChain5Step1); };
    for (PRUint32 k = 0; k < c.onChain; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
    PL_DHashTableEnumerate(table.get(), RemoveChainHead, nullptr);
    EXPECT_EQ(Capacity(*table.get()), 16u);
    EXPECT_EQ(table->resizeCount, c.rebuilt ? 1u : 0u) << c.onChain << " on the chain";
    // With five keys, key 4 in slot 1 ends the chain, so keys 0 to 3 are all flagged and leave 4
    // removed slots for the rebuild to drop. With four keys, key 3 ends it and its slot becomes
    // free, leaving 3, below the limit.
    EXPECT_EQ(table->removedSlots, c.rebuilt ? 0u : 3u) << c.onChain << " on the chain";
    EXPECT_TRUE(TableIsConsistent(table.get()));
  }
}

TEST(pldhashEnumerate, FailedRebuildAfterTheWalkIsIgnored) {
  TestTable table(64);
  ASSERT_TRUE(table.ok());
  for (PRUint32 k = 0; k < 40; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  // Memory fails only after the table is filled. The emptied table then wants a 16-slot array,
  // cannot get one and keeps its 64 slots, while the walk still reports its 40 visits.
  table.hooks().failAlloc = true;
  EnumLog log;
  log.answer = PL_DHASH_REMOVE;
  EXPECT_EQ(PL_DHashTableEnumerate(table.get(), LogEntry, &log), 40u);
  EXPECT_EQ(Capacity(*table.get()), 64u);
  EXPECT_EQ(table->liveCount, 0u);
  EXPECT_TRUE(TableIsConsistent(table.get()));
}

// ---- Finish --------------------------------------------------------------------

TEST(pldhashFinish, FinalizesThenClearsEveryLiveEntryThenFreesTheArray) {
  TestHooks hooks;
  PLDHashTable table;
  ASSERT_TRUE(PL_DHashTableInit(&table, TestOps(), &hooks, sizeof(TestEntry), 16));
  for (PRUint32 k = 0; k < 30; ++k) ASSERT_NE(Add(&table, k), nullptr);
  // Adding 30 keys grows the table from 16 to 32 and then 64 slots, and these removes bring it
  // back to 32 when 16 entries are left. Several arrays have therefore been used before the table
  // is finished.
  for (PRUint32 k = 0; k < 30; k += 2) Remove(&table, k);
  // Each remove has called the clear hook already, so the count is saved to single out the 15
  // calls made for the remaining live entries.
  const int clearsBefore = hooks.clearCalls;
  PL_DHashTableFinish(&table);
  EXPECT_EQ(hooks.finalizeCalls, 1);
  EXPECT_EQ(hooks.clearCalls - clearsBefore, 15);
  // Comparing the two totals also covers the arrays replaced by resizes, not only the last one.
  EXPECT_EQ(hooks.freeCalls, hooks.allocCalls);
}

// ---- Stub hooks ----------------------------------------------------------------

TEST(pldhashStubs, PointerKeyedTableWithTheStubOps) {
  PLDHashTable table;
  ASSERT_TRUE(PL_DHashTableInit(&table, PL_DHashGetStubOps(), nullptr, sizeof(PLDHashEntryStub),
                                16));
  // The keys are the addresses of these objects and their contents do not matter. Separate array
  // elements give 100 distinct pointers.
  static int objects[100];
  for (int& o : objects) {
    PLDHashEntryStub* e =
        reinterpret_cast<PLDHashEntryStub*>(PL_DHashTableOperate(&table, &o, PL_DHASH_ADD));
    ASSERT_NE(e, nullptr);
    // The stub ops do not fill in the key, so the caller does, before another add can probe or
    // move this entry. The entry pointer is not used after that, since growth from 16 slots
    // relocates entries.
    e->key = &o;
  }
  EXPECT_EQ(table.liveCount, 100u);
  for (int i = 0; i < 100; i += 2) (void)PL_DHashTableOperate(&table, &objects[i], PL_DHASH_REMOVE);
  for (int i = 0; i < 100; ++i) {
    PLDHashEntryHdr* e = PL_DHashTableOperate(&table, &objects[i], PL_DHASH_LOOKUP);
    // A miss comes back as an entry that is not busy, so the result can be tested without a null
    // check. The objects with odd indexes are the ones that were kept.
    EXPECT_EQ(PL_DHASH_ENTRY_IS_BUSY(e), i % 2 == 1) << "object " << i;
  }
  PL_DHashTableFinish(&table);
}

TEST(pldhashStubs, StringKeyedTableOwningItsKeys) {
  // Keys are hashed and compared by content, and the clear hook frees the stored string. The last
  // member, initEntry, is null, so the caller has to store the key in a claimed entry.
  static const PLDHashTableOps kOps = {
      PL_DHashAllocTable,     PL_DHashFreeTable,     PL_DHashStringKey, PL_DHashMatchStringKey,
      PL_DHashMoveEntryStub,  PL_DHashFreeStringKey, PL_DHashFinalizeStub, nullptr};
  PLDHashTable table;
  ASSERT_TRUE(PL_DHashTableInit(&table, &kOps, nullptr, sizeof(PLDHashEntryStub), 16));
  static const char* const kKeys[] = {"", "a", "b", "ab", "ba", "Alpha", "alpha", "a long key"};
  for (const char* key : kKeys) {
    PLDHashEntryStub* e =
        reinterpret_cast<PLDHashEntryStub*>(PL_DHashTableOperate(&table, key, PL_DHASH_ADD));
    ASSERT_NE(e, nullptr) << key;
    // A null key marks an entry that was just claimed; one already present keeps its copy, which
    // would leak if overwritten. The copy comes from strdup because the clear hook frees it, and a
    // string literal must not be freed.
    if (!e->key) e->key = strdup(key);
  }
  EXPECT_EQ(table.liveCount, 8u);
  char probe[] = "alpha";  // a different pointer with the same bytes
  PLDHashEntryStub* found =
      reinterpret_cast<PLDHashEntryStub*>(PL_DHashTableOperate(&table, probe, PL_DHASH_LOOKUP));
  ASSERT_TRUE(PL_DHASH_ENTRY_IS_BUSY(&found->hdr));
  EXPECT_STREQ(static_cast<const char*>(found->key), "alpha");
  // The stored key is the table's own copy, so a match here must come from comparing bytes and not
  // addresses.
  EXPECT_NE(found->key, probe);
  (void)PL_DHashTableOperate(&table, "ab", PL_DHASH_REMOVE);  // remove always gives null
  EXPECT_FALSE(PL_DHASH_ENTRY_IS_BUSY(PL_DHashTableOperate(&table, "ab", PL_DHASH_LOOKUP)));
  EXPECT_EQ(PL_DHashStringKey(nullptr, nullptr), PL_DHashStringKey(nullptr, ""));
  PL_DHashTableFinish(&table);  // frees the remaining key copies
}

}  // namespace
