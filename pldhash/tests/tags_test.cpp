// The tag array beside the entries: every change of a slot's state must
// reach its tag, or searches that trust the tags go wrong. Each case drives
// the table where the two could drift apart and checks them slot by slot
// (TableIsConsistent compares every tag with its header).

#include <gtest/gtest.h>

#include <vector>

#include "pldhash.h"
#include "pldhash_search.h"
#include "table_test_util.h"

namespace {

using pldhash_detail::kFreeTag;
using pldhash_detail::kRemovedTag;
using pldhash_detail::TagOf;

constexpr PLDHashNumber kChain5Step1 = 0x50000000u;  // slots 5, 4, 3, ... of 16

PRUint8 TagAt(const PLDHashTable& aTable, PRUint32 aIndex) { return aTable.tags[aIndex]; }

TEST(pldhashTags, LiveTagsAreNeverFreeOrRemoved) {
  // Every prepared hash is even and at least 2; sample them widely, the
  // two extremes included.
  for (PLDHashNumber h = 2; h >= 2; h += 0x10001u * 2) {
    ASSERT_GE(TagOf(h), 2u) << std::hex << h;
    ASSERT_EQ(TagOf(h) & 1, 0) << "bit 0 is left for the collision flag; hash " << std::hex << h;
  }
  EXPECT_GE(TagOf(0xFFFFFFFEu), 2u);
}

// Removal then re-adding, on one chain: a flagged slot becomes a removed
// tag, keys further down the chain are still found through it, and the
// add that reuses it makes it live again.
TEST(pldhashTags, RemovalThenReAddOnOneChain) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  table.hooks().hash = [](PRUint32) { return HookHashFor(kChain5Step1); };
  for (PRUint32 k = 1; k <= 3; ++k) ASSERT_NE(Add(table.get(), k), nullptr);  // slots 5, 4, 3

  Remove(table.get(), 2);
  EXPECT_EQ(TagAt(*table.get(), 4), kRemovedTag) << "key 3's chain runs through slot 4";
  ASSERT_TRUE(TableIsConsistent(table.get()));
  ASSERT_NE(Lookup(table.get(), 3), nullptr) << "found past the removed slot";
  EXPECT_EQ(Lookup(table.get(), 2), nullptr);

  Remove(table.get(), 3);
  EXPECT_EQ(TagAt(*table.get(), 3), kFreeTag) << "the end of the chain frees its slot";
  ASSERT_TRUE(TableIsConsistent(table.get()));

  // The same key again, then another: both take the removed slot first.
  TestEntry* again = Add(table.get(), 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(IndexOf(*table.get(), &again->hdr), 4u);
  EXPECT_EQ(TagAt(*table.get(), 4), TagOf(kChain5Step1) | 1) << "flagged, as the header";
  ASSERT_TRUE(TableIsConsistent(table.get()));
  Remove(table.get(), 2);
  TestEntry* other = Add(table.get(), 7);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(IndexOf(*table.get(), &other->hdr), 4u);
  EXPECT_EQ(table->removedSlots, 0u);
  EXPECT_TRUE(TableIsConsistent(table.get()));
}

// Two different hashes with the same first slot and the same tag: the tag
// lets the search look at the entry, and the stored hash and the match hook
// must still tell the keys apart, through adds, look-ups and removals.
TEST(pldhashTags, CollidingTagsAreToldApartByTheEntry) {
  constexpr PLDHashNumber first = kChain5Step1 | 0x1234u * 2;
  PLDHashNumber second = 0;
  for (PLDHashNumber h = first + 2; (h >> 28) == (first >> 28); h += 2) {
    if (TagOf(h) == TagOf(first)) {
      second = h;
      break;
    }
  }
  ASSERT_NE(second, 0u) << "no second hash shares the slot and the tag";

  TestTable table;
  ASSERT_TRUE(table.ok());
  table.hooks().hash = [second](PRUint32 aKey) {
    return HookHashFor(aKey == 1 ? first : second);
  };
  ASSERT_NE(Add(table.get(), 1), nullptr);
  EXPECT_EQ(Lookup(table.get(), 2), nullptr) << "same tag, other hash: a miss";
  // A key with the very same hash is told apart by the match hook alone.
  table.hooks().hash = [second](PRUint32 aKey) {
    return HookHashFor(aKey == 1 || aKey == 3 ? first : second);
  };
  EXPECT_EQ(Lookup(table.get(), 3), nullptr) << "same hash, other key: a miss";

  for (PRUint32 k : {2u, 3u}) ASSERT_NE(Add(table.get(), k), nullptr);
  ASSERT_TRUE(TableIsConsistent(table.get()));
  for (PRUint32 k : {1u, 2u, 3u}) {
    TestEntry* e = Lookup(table.get(), k);
    ASSERT_NE(e, nullptr) << "key " << k;
    EXPECT_EQ(e->key, k);
  }
  Remove(table.get(), 1);
  EXPECT_EQ(Lookup(table.get(), 1), nullptr);
  EXPECT_NE(Lookup(table.get(), 2), nullptr);
  EXPECT_NE(Lookup(table.get(), 3), nullptr);
  EXPECT_TRUE(TableIsConsistent(table.get()));
}

// Growth, same-size rebuilds and shrinking with removed slots about: the
// rebuilt tag array holds no removed tag and matches the new slots.
TEST(pldhashTags, GrowAndShrinkWithRemovedSlots) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  // Few distinct hashes: long chains, so that removals leave removed slots.
  table.hooks().hash = [](PRUint32 aKey) { return aKey % 5; };
  std::vector<bool> present(400, false);
  auto check = [&](const char* aWhat, PRUint32 aStep) {
    ASSERT_TRUE(TableIsConsistent(table.get())) << aWhat << " " << aStep;
    for (PRUint32 k = 0; k < present.size(); ++k) {
      ASSERT_EQ(Lookup(table.get(), k) != nullptr, bool(present[k])) << aWhat << " key " << k;
    }
  };

  PRUint32 lastResizes = table->resizeCount;
  bool sawRemoved = false;
  for (PRUint32 round = 0; round < 3; ++round) {
    // Grow: add 300 keys, dropping every third again right away.
    for (PRUint32 k = 0; k < 300; ++k) {
      ASSERT_NE(Add(table.get(), k), nullptr);
      present[k] = true;
      if (table->resizeCount != lastResizes) {
        lastResizes = table->resizeCount;
        ASSERT_EQ(table->removedSlots, 0u);
        check("after a resize while adding, key", k);
      }
      if (k % 3 == 2) {
        Remove(table.get(), k - 1);
        present[k - 1] = false;
      }
      sawRemoved = sawRemoved || table->removedSlots > 0;
    }
    check("grown, round", round);
    // Shrink: remove all but a few.
    for (PRUint32 k = 0; k < 300; ++k) {
      if (k % 50 == 0) continue;
      Remove(table.get(), k);
      present[k] = false;
      if (table->resizeCount != lastResizes) {
        lastResizes = table->resizeCount;
        check("after a resize while removing, key", k);
      }
    }
    check("shrunk, round", round);
  }
  EXPECT_TRUE(sawRemoved) << "the chains never left a removed slot";
  EXPECT_EQ(Capacity(*table.get()), 16u);
}

// An enumeration that removes: each removal reaches the tags at once (a
// look-up from inside the walk already misses the keys removed before),
// and the rebuild after the walk leaves tags and headers in step. One walk
// removes two entries of every three, another removes every entry up to
// the 21st and stops there.
struct RemovingWalk {
  PRUint32 stopAt;  // ordinal that also gets PL_DHASH_STOP
  PRUint32 keepEvery;  // entries whose ordinal is a multiple stay
  std::vector<PRUint32> removed;
  bool lookupsAgreed = true;
};

PLDHashOperator RemoveSome(PLDHashTable* aTable, PLDHashEntryHdr* aEntry, PRUint32 aNumber,
                           void* aArg) {
  RemovingWalk* walk = static_cast<RemovingWalk*>(aArg);
  for (PRUint32 k : walk->removed) walk->lookupsAgreed = walk->lookupsAgreed && !Lookup(aTable, k);
  const PLDHashOperator stop = aNumber == walk->stopAt ? PL_DHASH_STOP : PL_DHASH_NEXT;
  if (aNumber % walk->keepEvery == 0) return stop;
  walk->removed.push_back(reinterpret_cast<TestEntry*>(aEntry)->key);
  return PL_DHASH_REMOVE | stop;
}

PLDHashOperator VisitOnly(PLDHashTable*, PLDHashEntryHdr*, PRUint32, void*) { return PL_DHASH_NEXT; }

TEST(pldhashTags, EnumerationThatRemoves) {
  struct Case {
    const char* name;
    PRUint32 stopAt, keepEvery, visited;
  };
  static const Case kCases[] = {
      {"two of three", 0xFFFFFFFFu, 3, 40},
      {"all up to a stop", 20, 0xFFFFFFFFu, 21},
  };
  for (const Case& c : kCases) {
    TestTable table;
    ASSERT_TRUE(table.ok());
    table.hooks().hash = [](PRUint32 aKey) { return aKey & 7; };  // chains through each other
    for (PRUint32 k = 0; k < 40; ++k) ASSERT_NE(Add(table.get(), k), nullptr);

    RemovingWalk walk{c.stopAt, c.keepEvery, {}};
    EXPECT_EQ(PL_DHashTableEnumerate(table.get(), RemoveSome, &walk), c.visited) << c.name;
    EXPECT_TRUE(walk.lookupsAgreed) << c.name << ": a key removed earlier in the walk was found";
    EXPECT_EQ(table->liveCount, 40u - walk.removed.size()) << c.name;
    ASSERT_TRUE(TableIsConsistent(table.get())) << c.name;
    for (PRUint32 k : walk.removed) EXPECT_EQ(Lookup(table.get(), k), nullptr) << c.name << " key " << k;
    EXPECT_EQ(PL_DHashTableEnumerate(table.get(), VisitOnly, nullptr), table->liveCount)
        << c.name << ": the walk visits exactly the live entries";
  }
}

// A failed growth leaves the old tags; a failed init entry leaves the
// slot's tag as it was (free or removed), and changes no other tag but for
// collision flags its search set (as in the headers).
TEST(pldhashTags, FailuresLeaveTheTagsAsTheyWere) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  // Keys below 10 on one chain, the others spread.
  table.hooks().hash = [](PRUint32 aKey) { return aKey < 10 ? HookHashFor(kChain5Step1) : aKey; };
  for (PRUint32 k = 1; k <= 3; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  Remove(table.get(), 2);  // slot 4 removed
  auto tagsWithoutFlags = [&] {
    std::vector<PRUint8> tags(table->tags, table->tags + Capacity(*table.get()));
    for (PRUint8& t : tags) t = t == kRemovedTag ? t : PRUint8(t & ~1);
    return tags;
  };
  const std::vector<PRUint8> before = tagsWithoutFlags();

  table.hooks().failInit = true;
  EXPECT_EQ(Add(table.get(), 9), nullptr);
  EXPECT_EQ(tagsWithoutFlags(), before);
  EXPECT_EQ(TagAt(*table.get(), 4), kRemovedTag);
  EXPECT_TRUE(TableIsConsistent(table.get()));
  table.hooks().failInit = false;

  table.hooks().failAlloc = true;
  for (PRUint32 k = 100; table->liveCount + table->removedSlots < Capacity(*table.get()) - 1; ++k) {
    ASSERT_NE(Add(table.get(), k), nullptr);
  }
  EXPECT_EQ(Add(table.get(), 99), nullptr) << "full, and no memory to grow";
  EXPECT_EQ(table->resizeCount, 0u);
  EXPECT_EQ(Capacity(*table.get()), 16u);
  EXPECT_TRUE(TableIsConsistent(table.get()));
  table.hooks().failAlloc = false;
  ASSERT_NE(Add(table.get(), 99), nullptr);
  EXPECT_EQ(Capacity(*table.get()), 32u);
  EXPECT_TRUE(TableIsConsistent(table.get()));
}

// A table large enough for its look-ups and removals to search the tags
// (the small ones above search the headers): present keys are found,
// absent ones missed, removals land, through growth and shrinking.
TEST(pldhashTags, LargeTableSearchesByTags) {
  TestTable table;
  ASSERT_TRUE(table.ok());
  table.hooks().hash = [](PRUint32 aKey) { return aKey * 0x2545F491u; };
  constexpr PRUint32 kKeys = 6000;  // 8192 slots
  for (PRUint32 k = 0; k < kKeys; ++k) ASSERT_NE(Add(table.get(), k), nullptr);
  ASSERT_GE(Capacity(*table.get()), 1u << pldhash_detail::kTagsFromLog2);

  using Hooks = pldhash_detail::PLDHashOpsHooks;
  auto found = [&](PRUint32 aKey) {
    return pldhash_detail::FindEntry<Hooks>(table.get(), &aKey,
                                            pldhash_detail::PrepareHash<Hooks>(table.get(), &aKey));
  };
  for (PRUint32 k = 0; k < 2 * kKeys; ++k) {
    PLDHashEntryHdr* e = found(k);
    ASSERT_EQ(e != nullptr, k < kKeys) << "key " << k;
    if (e) {
      ASSERT_EQ(reinterpret_cast<TestEntry*>(e)->key, k);
    }
  }
  for (PRUint32 k = 0; k < 2 * kKeys; k += 2) Remove(table.get(), k);  // absent ones too
  EXPECT_EQ(table->liveCount, kKeys / 2);
  ASSERT_TRUE(TableIsConsistent(table.get()));
  for (PRUint32 k = 0; k < 2 * kKeys; ++k) {
    ASSERT_EQ(found(k) != nullptr, k < kKeys && k % 2 == 1) << "key " << k;
  }
}

}  // namespace
