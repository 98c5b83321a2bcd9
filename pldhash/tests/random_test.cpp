// A long random mix of operations on the raw table, checked against
// std::unordered_map.
//
// Checked after every step: liveCount equals the reference size; the load
// rules hold (liveCount + removedSlots is at most the maximum load, and a
// table above 16 slots holds more than its minimum load); the result of the
// step (found / not found, the entry's value, removed-slot accounting of
// adds and removes that did not resize). Every 1,000 steps, and at the
// end, the whole array is scanned: header counts match liveCount and
// removedSlots, and the contents equal the reference both ways.

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "pldhash.h"
#include "table_test_util.h"

namespace {

struct Phase {
  const char* name;
  PRUint32 keyRange;  // keys are drawn from [0, keyRange)
  PLDHashNumber (*hash)(PRUint32);
  int steps;
  int addWeight, lookupWeight, removeWeight;  // out of their sum, per step
};

PLDHashNumber Identity(PRUint32 k) { return k; }
PLDHashNumber FewBuckets(PRUint32 k) { return k % 5; }  // long shared chains
PLDHashNumber HighBitsOnly(PRUint32 k) { return k << 20; }

class RandomMix {
 public:
  explicit RandomMix(TestTable& aTable) : mTable(aTable) {}
  int steps() const { return mSteps; }
  int grows() const { return mGrows; }
  int shrinks() const { return mShrinks; }
  int sameSizeRebuilds() const { return mSameSize; }

  void CheckStep(const char* aWhat, int aStep) {
    PLDHashTable* t = mTable.get();
    const PRUint32 capacity = PL_DHASH_TABLE_SIZE(t);
    ASSERT_EQ(t->liveCount, mReference.size()) << aWhat << " step " << aStep;
    ASSERT_LE(t->liveCount + t->removedSlots, PL_DHASH_MAX_LOAD(t, capacity))
        << aWhat << " step " << aStep;
    // Raw removes never shrink, so the minimum-load rule may lapse after
    // them until the table is back within it; from then on the ordinary
    // operations keep it.
    const bool aboveMinimum = capacity == 16 || t->liveCount > PL_DHASH_MIN_LOAD(t, capacity);
    if (!mMinimumMayLapse) {
      ASSERT_TRUE(aboveMinimum) << aWhat << " step " << aStep << ": " << t->liveCount
                                << " live in " << capacity;
    } else if (aboveMinimum) {
      mMinimumMayLapse = false;
    }
    ASSERT_GE(capacity, 16u);
  }

  void CheckAll(const char* aWhat, int aStep) {
    PLDHashTable* t = mTable.get();
    ASSERT_TRUE(TableIsConsistent(t)) << aWhat << " step " << aStep;
    for (const auto& [key, value] : mReference) {
      TestEntry* e = ::Lookup(t, key);
      ASSERT_NE(e, nullptr) << aWhat << " step " << aStep << ": key " << key << " missing";
      ASSERT_EQ(e->value, value) << aWhat << " step " << aStep << ": key " << key;
    }
    // TableIsConsistent counted liveCount live headers, and each reference
    // key has one: so the table holds nothing else.
  }

  void Add(PRUint32 aKey, PRUint32 aValue) {
    PLDHashTable* t = mTable.get();
    const bool present = mReference.count(aKey) != 0;
    const PRUint32 removed = t->removedSlots, resizes = t->resizeCount;
    TestEntry* e = ::Add(t, aKey);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->key, aKey);
    if (present) {
      ASSERT_EQ(e->value, mReference[aKey]);
    }
    if (t->resizeCount != resizes) {
      // The add found the table at maximum load and rebuilt it first.
      ASSERT_EQ(t->removedSlots, 0u) << "a rebuild leaves no removed slot";
    } else if (present) {
      ASSERT_EQ(t->removedSlots, removed);
    } else {
      // Either a free slot (no change) or a removed one (one fewer, and the
      // new header carries the collision flag).
      if (t->removedSlots == removed - 1) {
        ASSERT_TRUE(e->hdr.keyHash & PL_DHASH_COLLISION_FLAG);
      } else {
        ASSERT_EQ(t->removedSlots, removed);
      }
    }
    e->value = aValue;
    mReference[aKey] = aValue;
  }

  void Lookup(PRUint32 aKey) {
    TestEntry* e = ::Lookup(mTable.get(), aKey);
    auto it = mReference.find(aKey);
    if (it == mReference.end()) {
      ASSERT_EQ(e, nullptr) << "key " << aKey;
    } else {
      ASSERT_NE(e, nullptr) << "key " << aKey;
      ASSERT_EQ(e->value, it->second);
    }
  }

  void Remove(PRUint32 aKey, bool aRaw) {
    PLDHashTable* t = mTable.get();
    TestEntry* e = ::Lookup(t, aKey);
    ASSERT_EQ(e != nullptr, mReference.count(aKey) != 0) << "key " << aKey;
    const PRUint32 removed = t->removedSlots, resizes = t->resizeCount;
    const bool flagged = e && (e->hdr.keyHash & PL_DHASH_COLLISION_FLAG);
    if (aRaw) {
      if (!e) return;
      PL_DHashTableRawRemove(t, &e->hdr);
      mMinimumMayLapse = true;
      ASSERT_EQ(t->resizeCount, resizes) << "a raw remove never resizes";
    } else {
      ::Remove(t, aKey);
    }
    if (e && t->resizeCount == resizes) {
      ASSERT_EQ(t->removedSlots, removed + (flagged ? 1 : 0));
      ASSERT_EQ(e->hdr.keyHash, flagged ? 1u : 0u);
    } else if (!e) {
      ASSERT_EQ(t->removedSlots, removed);
    }
    mReference.erase(aKey);
  }

  // Removes every entry whose key is divisible by aDivisor, stopping after
  // aLimit visits.
  void EnumerateRemove(PRUint32 aDivisor, PRUint32 aLimit) {
    struct Arg {
      PRUint32 divisor, limit;
      std::unordered_map<PRUint32, PRUint32>* reference;
    } arg{aDivisor, aLimit, &mReference};
    PRUint32 visited = PL_DHashTableEnumerate(
        mTable.get(),
        [](PLDHashTable*, PLDHashEntryHdr* aEntry, PRUint32 aNumber, void* aArg) {
          Arg* a = static_cast<Arg*>(aArg);
          TestEntry* e = reinterpret_cast<TestEntry*>(aEntry);
          PLDHashOperator op = PL_DHASH_NEXT;
          if (e->key % a->divisor == 0) {
            a->reference->erase(e->key);
            op = PL_DHASH_REMOVE;
          }
          return aNumber + 1 == a->limit ? op | PL_DHASH_STOP : op;
        },
        &arg);
    ASSERT_LE(visited, aLimit);
  }

  void Run(const Phase& aPhase, std::mt19937& aRng) {
    // Entries were placed by the previous phase's hash: empty the table
    // (through a removing walk) before the hash changes.
    EnumerateRemove(1, 0xFFFFFFFFu);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(mReference.empty());
    CheckStep("emptied", 0);
    mTable.hooks().hash = aPhase.hash;
    std::uniform_int_distribution<PRUint32> key(0, aPhase.keyRange - 1);
    const int total = aPhase.addWeight + aPhase.lookupWeight + aPhase.removeWeight;
    std::uniform_int_distribution<int> pick(0, total - 1);
    for (int step = 0; step < aPhase.steps; ++step) {
      const int p = pick(aRng);
      const PRUint32 k = key(aRng);
      if (step % 997 == 996) {
        EnumerateRemove(2 + k % 7, 1 + k % 512);
      } else if (p < aPhase.addWeight) {
        Add(k, PRUint32(aRng()));
      } else if (p < aPhase.addWeight + aPhase.lookupWeight) {
        Lookup(k);
      } else {
        Remove(k, k % 4 == 0);
      }
      if (testing::Test::HasFatalFailure()) return;
      ++mSteps;
      CountResize();
      CheckStep(aPhase.name, step);
      if (testing::Test::HasFatalFailure()) return;
      if (step % 1000 == 999) CheckAll(aPhase.name, step);
      if (testing::Test::HasFatalFailure()) return;
    }
    CheckAll(aPhase.name, aPhase.steps);
  }

 private:
  TestTable& mTable;
  std::unordered_map<PRUint32, PRUint32> mReference;
  void CountResize() {
    const PLDHashTable* t = mTable.get();
    if (t->resizeCount != mLastResizeCount) {
      const PRUint32 capacity = PL_DHASH_TABLE_SIZE(t);
      if (capacity > mLastCapacity) ++mGrows;
      else if (capacity < mLastCapacity) ++mShrinks;
      else ++mSameSize;
    }
    mLastResizeCount = t->resizeCount;
    mLastCapacity = PL_DHASH_TABLE_SIZE(t);
  }

  bool mMinimumMayLapse = false;
  int mSteps = 0;
  int mGrows = 0, mShrinks = 0, mSameSize = 0;
  PRUint32 mLastResizeCount = 0, mLastCapacity = 16;
};

TEST(pldhashRandom, MixedOperationsMatchTheReference) {
  // Phases run on one table in turn, so it grows, shrinks and rebuilds
  // between differently shaped workloads. 140,000 steps in all.
  static const Phase kPhases[] = {
      {"grow", 20000, Identity, 30000, 6, 3, 1},
      {"churn", 20000, Identity, 30000, 3, 3, 3},
      {"shared chains", 300, FewBuckets, 20000, 3, 3, 3},
      {"high bits only", 4000, HighBitsOnly, 20000, 4, 3, 3},
      {"drain", 20000, Identity, 40000, 1, 3, 6},
  };
  TestTable table;
  ASSERT_TRUE(table.ok());
  std::mt19937 rng(20240607);
  RandomMix mix(table);
  for (const Phase& phase : kPhases) {
    SCOPED_TRACE(phase.name);
    mix.Run(phase, rng);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(mix.steps(), 100000);
  // The mix is meant to reach every kind of array replacement.
  EXPECT_GT(mix.grows(), 0);
  EXPECT_GT(mix.shrinks(), 0);
  EXPECT_GT(mix.sameSizeRebuilds(), 0);
}

}  // namespace
