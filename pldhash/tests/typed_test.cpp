// The typed layer: nsTHashtable over nsBaseHashtableET entries keyed by
// nsCStringHashKey (string -> string, string -> pointer), nsVoidPtrHashKey,
// read-only enumeration through s_EnumReadStub, and the map operations the
// way raw-table callers perform them.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "nsBaseHashtable.h"
#include "nsHashKeys.h"
#include "nsString.h"
#include "nsTHashtable.h"

namespace {

typedef nsBaseHashtableET<nsCStringHashKey, nsCString> StringEntry;
typedef nsTHashtable<StringEntry> StringTable;
// Its s_EnumReadStub is also run over a StringTable below, which needs both tables to hold entries
// of the same layout.
typedef nsBaseHashtable<nsCStringHashKey, nsCString, nsCString> StringMap;

// The length is passed along, here and in Text, so that bytes after a NUL survive: "a\0b" stays
// three bytes long in both directions.
nsCString Bytes(const std::string& aText) { return nsCString(aText.data(), PRUint32(aText.size())); }
std::string Text(const nsACString_internal& aStr) {
  return std::string(aStr.BeginReading(), aStr.Length());
}

// Store a pair the way raw-table callers do: add, then assign the value.
bool StorePair(PLDHashTable* aTable, const nsACString_internal& aKey,
               const nsACString_internal& aValue) {
  StringEntry* entry =
      static_cast<StringEntry*>(PL_DHashTableOperate(aTable, &aKey, PL_DHASH_ADD));
  // False covers two cases: the table gave no entry, or the value could not be assigned. For a key
  // already present the add returns its old entry, so the assignment below replaces the value.
  if (!entry) return false;
  return entry->mData.Assign(aValue);
}

// Fetch: look up, found when the header is nonzero, copy the value out.
bool FetchPair(PLDHashTable* aTable, const nsACString_internal& aKey, nsCString& aValue) {
  PLDHashEntryHdr* hdr = PL_DHashTableOperate(aTable, &aKey, PL_DHASH_LOOKUP);
  // On a miss aValue is left as it was; the map test checks this with a value of "untouched".
  if (!PL_DHASH_ENTRY_IS_BUSY(hdr)) return false;
  aValue = static_cast<StringEntry*>(hdr)->mData;
  return true;
}

TEST(pldhashTyped, UninitialisedTableIsInertAndInitIsIdempotent) {
  StringTable table;
  EXPECT_FALSE(table.IsInitialized());
  EXPECT_EQ(table.GetTable()->entryBytes, 0u);
  nsCString key("k");
  // Get, put and remove come before Init on purpose: without a store to probe they must give null
  // or do nothing.
  EXPECT_EQ(table.GetEntry(key), nullptr);
  EXPECT_EQ(table.PutEntry(key), nullptr);
  table.RemoveEntry(key);
  EXPECT_EQ(table.Count(), 0u);

  ASSERT_TRUE(table.Init(16));
  EXPECT_TRUE(table.IsInitialized());
  EXPECT_EQ(table.GetTable()->entryBytes, sizeof(StringEntry));
  ASSERT_NE(table.PutEntry(key), nullptr);
  // The larger size makes a repeated initialisation visible, since it would change the 16 slots
  // checked next.
  EXPECT_TRUE(table.Init(1024)) << "a second Init succeeds at once";
  EXPECT_EQ(PL_DHASH_TABLE_SIZE(table.GetTable()), 16u) << "and changes nothing";
  EXPECT_EQ(table.Count(), 1u);
}

TEST(pldhashTyped, FailedInitLeavesTheTableUninitialised) {
  StringTable table;
  // A request for 2^24 slots is refused, which gives a failing Init without replacing the
  // allocator.
  EXPECT_FALSE(table.Init(1u << 24));
  EXPECT_FALSE(table.IsInitialized());
  EXPECT_EQ(table.PutEntry(nsCString("k")), nullptr);
  EXPECT_TRUE(table.Init(16)) << "a later Init may still succeed";
}

TEST(pldhashTyped, OpsTableHasTheDefaultHooksAroundTheTypedOnes) {
  const PLDHashTableOps& ops = StringTable::sOps;
  EXPECT_EQ(ops.allocTable, PL_DHashAllocTable);
  EXPECT_EQ(ops.freeTable, PL_DHashFreeTable);
  EXPECT_EQ(ops.hashKey, StringTable::s_HashKey);
  EXPECT_EQ(ops.matchEntry, StringTable::s_MatchEntry);
  // The stub moves an entry as raw bytes, so keys and values kept in such a table must survive a
  // change of address with no constructor or destructor run.
  EXPECT_EQ(ops.moveEntry, PL_DHashMoveEntryStub);
  EXPECT_EQ(ops.clearEntry, StringTable::s_ClearEntry);
  EXPECT_EQ(ops.finalize, PL_DHashFinalizeStub);
  EXPECT_EQ(ops.initEntry, StringTable::s_InitEntry);

  nsCString key("annotation");
  // The table argument is null, so this works only while the hook hashes the key alone and does
  // not read the table.
  EXPECT_EQ(StringTable::s_HashKey(nullptr, &key), HashString(key));
}

// Keys containing NUL are built with an explicit length. From the literal alone, std::string would
// stop at the first NUL, and "a\0b" and "a\0c" would both become "a".
TEST(pldhashTyped, KeysAreExactByteStringsEmbeddedNulsIncluded) {
  // Every key is distinct from every other one.
  static const std::string kKeys[] = {
      std::string(""),          std::string("\0", 1),     std::string("\0\0", 2),
      std::string("a"),         std::string("a\0", 2),    std::string("a\0b", 3),
      std::string("a\0c", 3),   std::string("\0a", 2),    std::string("A"),
      std::string("key"),       std::string("Key"),       std::string("key "),
      std::string("\xff\xfe", 2), std::string("a long key with spaces and = signs"),
  };
  StringTable table;
  ASSERT_TRUE(table.Init(16));
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    nsCString key = Bytes(kKeys[i]);
    StringEntry* e = table.PutEntry(key);
    ASSERT_NE(e, nullptr) << "key #" << i;
    EXPECT_TRUE(e->mData.IsEmpty()) << "a new value starts empty, key #" << i;
    // The value records the key's index, so a lookup that lands on a near twin shows up as a wrong
    // number.
    ASSERT_TRUE(e->mData.AppendInt(PRUint32(i)));
  }
  EXPECT_EQ(table.Count(), std::size(kKeys));
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    StringEntry* e = table.GetEntry(Bytes(kKeys[i]));
    ASSERT_NE(e, nullptr) << "key #" << i;
    EXPECT_EQ(Text(e->GetKey()), kKeys[i]) << "key #" << i;
    EXPECT_EQ(Text(e->mData), std::to_string(i)) << "key #" << i;
  }
  // Remove the odd ones; the even ones stay, and lookups still tell them
  // apart from their near twins.
  for (size_t i = 1; i < std::size(kKeys); i += 2) table.RemoveEntry(Bytes(kKeys[i]));
  // Near twins sit next to each other in kKeys: "a" at 3 is gone while "a\0" at 4 stays, and
  // "a\0b" at 5 is gone while "a\0c" at 6 stays.
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    EXPECT_EQ(table.GetEntry(Bytes(kKeys[i])) != nullptr, i % 2 == 0) << "key #" << i;
  }
  // With 14 keys this is 15 / 2 = 7, the indices 0, 2, ... 12. Adding 1 keeps the formula right
  // for an odd number of keys as well.
  EXPECT_EQ(table.Count(), (std::size(kKeys) + 1) / 2);
}

TEST(pldhashTyped, ValuesSurviveGrowthAndShrinking) {
  StringTable table;
  ASSERT_TRUE(table.Init(16));
  const int kCount = 2000;
  for (int i = 0; i < kCount; ++i) {
    nsCString key("key-");
    ASSERT_TRUE(key.AppendInt(PRInt32(i)));
    StringEntry* e = table.PutEntry(key);
    ASSERT_NE(e, nullptr);
    // Values long enough to live on the heap, moved by byte copy.
    ASSERT_TRUE(e->mData.Assign("value of a reasonably long string number "));
    ASSERT_TRUE(e->mData.AppendInt(PRInt32(i)));
  }
  // With one slot kept free, 2000 entries need at least 2048 slots, which is seven doublings from
  // 16.
  EXPECT_GT(table.GetGeneration(), 5u);
  for (int i = 0; i < kCount; i += 1) {
    // Every tenth key stays, 200 of the 2000, so that there are survivors whose heap values can be
    // checked after the removals.
    if (i % 10 == 0) continue;
    nsCString key("key-");
    ASSERT_TRUE(key.AppendInt(PRInt32(i)));
    table.RemoveEntry(key);
  }
  EXPECT_EQ(table.Count(), PRUint32(kCount / 10));
  for (int i = 0; i < kCount; i += 10) {
    nsCString key("key-");
    ASSERT_TRUE(key.AppendInt(PRInt32(i)));
    StringEntry* e = table.GetEntry(key);
    ASSERT_NE(e, nullptr) << i;
    nsCString expected("value of a reasonably long string number ");
    ASSERT_TRUE(expected.AppendInt(PRInt32(i)));
    EXPECT_TRUE(e->mData.Equals(expected)) << i;
  }
}

TEST(pldhashTyped, MapOperationsOnTheEmbeddedTable) {
  StringTable table;
  ASSERT_TRUE(table.Init(16));
  PLDHashTable* raw = table.GetTable();
  ASSERT_TRUE(StorePair(raw, nsCString("test"), nsCString("some data")));
  ASSERT_TRUE(StorePair(raw, nsCString("test"), nsCString("some other data")));
  EXPECT_EQ(table.Count(), 1u) << "storing a present key replaces its value";
  nsCString value("untouched");
  EXPECT_FALSE(FetchPair(raw, nsCString("absent"), value));
  EXPECT_TRUE(value.Equals(nsCString("untouched")));
  ASSERT_TRUE(FetchPair(raw, nsCString("test"), value));
  EXPECT_TRUE(value.Equals(nsCString("some other data")));
  EXPECT_FALSE(FetchPair(raw, nsCString("Test"), value)) << "case matters";
}

// Collects the pairs RecordPair is shown and holds the answer it gives the walk. As seen is a map,
// a pair visited twice leaves one record, and its size then falls short of the number of visits.
struct ReadLog {
  std::map<std::string, std::string> seen;
  PLDHashOperator answer = PL_DHASH_NEXT;
};

PLDHashOperator RecordPair(const nsACString_internal& aKey, nsCString aValue, void* aArg) {
  ReadLog* log = static_cast<ReadLog*>(aArg);
  log->seen[Text(aKey)] = Text(aValue);
  EXPECT_TRUE(aValue.Assign("changed"));  // a copy: the stored value must not change
  return log->answer;
}

TEST(pldhashTyped, ReadOnlyWalkThroughTheStub) {
  struct Case {
    const char* name;
    PLDHashOperator answer;
    PRUint32 visited;
  };
  static const Case kCases[] = {
      {"go on", PL_DHASH_NEXT, 5},
      {"remove is ignored", PL_DHASH_REMOVE, 5},
      {"stop", PL_DHASH_STOP, 1},
      {"stop and remove: stops, removes nothing", PL_DHASH_STOP | PL_DHASH_REMOVE, 1},
  };
  for (const Case& c : kCases) {
    StringTable table;
    ASSERT_TRUE(table.Init(16));
    for (int i = 0; i < 5; ++i) {
      nsCString key("k");
      ASSERT_TRUE(key.AppendInt(PRInt32(i)));
      nsCString value("v");
      ASSERT_TRUE(value.AppendInt(PRInt32(i)));
      ASSERT_TRUE(StorePair(table.GetTable(), key, value));
    }
    ReadLog log;
    log.answer = c.answer;
    // The stub receives a single void pointer, so the callback and its own argument travel
    // together in args, which has to outlive the walk.
    StringMap::s_EnumReadArgs args = {RecordPair, &log};
    EXPECT_EQ(PL_DHashTableEnumerate(table.GetTable(), StringMap::s_EnumReadStub, &args),
              c.visited)
        << c.name;
    EXPECT_EQ(log.seen.size(), c.visited) << c.name;
    for (const auto& [key, value] : log.seen) {
      // Key "k<n>" holds "v<n>".
      EXPECT_EQ(key.substr(1), value.substr(1)) << c.name;
      EXPECT_EQ(value[0], 'v') << c.name;
    }
    EXPECT_EQ(table.Count(), 5u) << c.name << ": a read-only walk never removes";
    nsCString stored;
    // In the two cases that visit all five entries, RecordPair has overwritten its copy of k0's
    // value, so reading "v0" back shows that the stored one was not touched.
    ASSERT_TRUE(FetchPair(table.GetTable(), nsCString("k0"), stored));
    EXPECT_TRUE(stored.Equals(nsCString("v0"))) << c.name;
  }
}

TEST(pldhashTyped, EnumerationVisitsSlotOrderAndCanRemove) {
  StringTable table;
  ASSERT_TRUE(table.Init(16));
  for (int i = 0; i < 40; ++i) {
    nsCString key("entry");
    ASSERT_TRUE(key.AppendInt(PRInt32(i)));
    ASSERT_NE(table.PutEntry(key), nullptr);
  }
  std::vector<const StringEntry*> order;
  PRUint32 visited = table.EnumerateEntries(
      [](StringEntry* aEntry, void* aArg) {
        static_cast<std::vector<const StringEntry*>*>(aArg)->push_back(aEntry);
        return PL_DHASH_NEXT;
      },
      &order);
  EXPECT_EQ(visited, 40u);
  // The pointers all lie in one array, so rising addresses mean rising slots. Nothing is added or
  // removed between the walk and this comparison, which could move the entries.
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << "slot order";

  // Remove the keys whose last digit is even.
  table.EnumerateEntries(
      [](StringEntry* aEntry, void*) {
        const nsACString_internal& key = aEntry->GetKey();
        // "entry12" ends in 2 and goes, "entry5" stays. Each run of ten numbers loses five, which
        // leaves 20 of the 40.
        return (key.Last() - '0') % 2 == 0 ? PL_DHASH_REMOVE : PL_DHASH_NEXT;
      },
      nullptr);
  EXPECT_EQ(table.Count(), 20u);
  EXPECT_EQ(table.GetEntry(nsCString("entry4")), nullptr);
  EXPECT_NE(table.GetEntry(nsCString("entry5")), nullptr);

  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  // The 20 entries left before Clear needed at least 32 slots, so 16 here shows that Clear brings
  // the size back as well as the count.
  EXPECT_EQ(PL_DHASH_TABLE_SIZE(table.GetTable()), 16u);
}

TEST(pldhashTyped, BaseHashtableMapWithStringAndPointerValues) {
  StringMap map;
  EXPECT_FALSE(map.Put(nsCString("k"), nsCString("v"))) << "not initialised";
  ASSERT_TRUE(map.Init());
  ASSERT_TRUE(map.Put(nsCString("k"), nsCString("v")));
  ASSERT_TRUE(map.Put(nsCString("k"), nsCString("w")));
  nsCString out;
  ASSERT_TRUE(map.Get(nsCString("k"), &out));
  EXPECT_TRUE(out.Equals(nsCString("w")));
  EXPECT_FALSE(map.Get(nsCString("x"), &out));
  ReadLog log;
  EXPECT_EQ(map.EnumerateRead(RecordPair, &log), 1u);
  EXPECT_EQ(log.seen["k"], "w");
  map.Remove(nsCString("k"));
  EXPECT_EQ(map.Count(), 0u);

  // A pointer value starts null.
  int target = 0;
  nsTHashtable<nsBaseHashtableET<nsCStringHashKey, int*>> pointers;
  ASSERT_TRUE(pointers.Init(16));
  auto* e = pointers.PutEntry(nsCString("p"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mData, nullptr);
  // The table keeps only the address. target is a local variable, and destroying the entry does
  // nothing to it.
  e->mData = &target;
  EXPECT_EQ(pointers.GetEntry(nsCString("p"))->mData, &target);
}

TEST(pldhashTyped, PointerKeys) {
  // Only the addresses serve as keys, and the ints are never read. Neighbouring elements give 300
  // distinct pointers that differ in few bits.
  static int objects[300];
  nsTHashtable<nsBaseHashtableET<nsVoidPtrHashKey, int>> table;
  ASSERT_TRUE(table.Init(16));
  for (int i = 0; i < 300; ++i) {
    auto* e = table.PutEntry(&objects[i]);
    ASSERT_NE(e, nullptr);
    e->mData = i;
  }
  for (int i = 0; i < 300; i += 3) table.RemoveEntry(&objects[i]);
  for (int i = 0; i < 300; ++i) {
    auto* e = table.GetEntry(&objects[i]);
    if (i % 3 == 0) {
      EXPECT_EQ(e, nullptr) << i;
    } else {
      ASSERT_NE(e, nullptr) << i;
      EXPECT_EQ(e->mData, i);
      EXPECT_EQ(e->GetKey(), &objects[i]);
    }
  }
  // Null is looked up like another pointer value; it was never added, so it must simply miss.
  EXPECT_EQ(table.GetEntry(nullptr), nullptr);
}

// A key class whose copy can be told to fail, the way a string copy does
// when memory runs out.
class FragileKey : public PLDHashEntryHdr {
 public:
  typedef int KeyType;
  typedef const int* KeyTypePointer;
  // Shared by every FragileKey, so a test that sets it has to clear it again before it expects an
  // add of a new key to work.
  static inline bool sFailCopies = false;
  // Constructions minus destructions. Moving an entry as bytes runs neither, so growth leaves the
  // number alone.
  static inline int sLive = 0;

  // A constructor has no return value, so the outcome is stored in mFailed, where KeyCopyFailed
  // can report it once the entry has been built. A failed key still counts in sLive until it is
  // destroyed.
  explicit FragileKey(KeyTypePointer aKey) : mKey(*aKey), mFailed(sFailCopies) { ++sLive; }
  ~FragileKey() { --sLive; }
  // Without copying, the class compiles only in a table that constructs entries from a key pointer
  // and moves them as bytes.
  FragileKey(const FragileKey&) = delete;
  FragileKey& operator=(const FragileKey&) = delete;

  KeyType GetKey() const { return mKey; }
  PRBool KeyEquals(KeyTypePointer aKey) const { return *aKey == mKey; }
  bool KeyCopyFailed() const { return mFailed; }
  static KeyTypePointer KeyToPointer(const KeyType& aKey) { return &aKey; }
  static PLDHashNumber HashKey(KeyTypePointer aKey) { return PLDHashNumber(*aKey); }

 private:
  int mKey;
  bool mFailed;
};

TEST(pldhashTyped, AKeyThatCannotBeCopiedFailsTheAdd) {
  {
    // The inner block ends the table's life before the final check that sLive is back at 0.
    nsTHashtable<FragileKey> table;
    ASSERT_TRUE(table.Init(16));
    ASSERT_NE(table.PutEntry(1), nullptr);
    FragileKey::sFailCopies = true;
    // The entry for 2 is constructed, which raises sLive to 2, then found to have failed and
    // destroyed, which brings it back to 1. The add reports null.
    EXPECT_EQ(table.PutEntry(2), nullptr);
    EXPECT_NE(table.PutEntry(1), nullptr) << "a present key needs no copy";
    FragileKey::sFailCopies = false;
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.GetEntry(2), nullptr);
    EXPECT_EQ(FragileKey::sLive, 1) << "the failed entry was destroyed again";
    // The same key goes in once copies work again, so the failed attempt must leave nothing behind
    // that blocks it.
    ASSERT_NE(table.PutEntry(2), nullptr);
    EXPECT_EQ(table.Count(), 2u);
  }
  EXPECT_EQ(FragileKey::sLive, 0) << "the table's destruction destroys every entry";
}

// String keys and values through the typed layer against the standard map:
// keys of 0 to 6 bytes over a small alphabet that includes NUL, so near
// twins and embedded NULs are common; values long enough for the heap, so
// every relocation moves owned buffers. Count is checked after every step,
// the full contents (both ways) every 500 steps and at the end.
TEST(pldhashTyped, RandomStringOperationsMatchTheReference) {
  StringMap map;
  ASSERT_TRUE(map.Init(16));
  std::unordered_map<std::string, std::string> reference;
  // The fixed seed repeats the same operations on each run, so a step number in a failure message
  // can be reproduced.
  std::mt19937 rng(77);
  static const char kAlphabet[] = {'a', 'b', '\0', 'A', '='};
  auto randomKey = [&] {
    // Lengths 0 to 6 are about equally likely. There are only 1 + 5 + 25 = 31 keys of up to two
    // bytes, yet they make up about three steps in seven, so present keys come up often.
    std::string key(rng() % 7, ' ');
    for (char& ch : key) ch = kAlphabet[rng() % sizeof kAlphabet];
    return key;
  };
  auto checkAll = [&](int aStep) {
    // Equal counts, with each reference key found in the map, leave no room for extra entries. The
    // walk below must then show the same number of distinct keys.
    ASSERT_EQ(map.Count(), reference.size()) << "step " << aStep;
    for (const auto& [key, value] : reference) {
      nsCString stored;
      ASSERT_TRUE(map.Get(Bytes(key), &stored)) << "step " << aStep;
      ASSERT_EQ(Text(stored), value) << "step " << aStep;
    }
    ReadLog log;
    map.EnumerateRead(RecordPair, &log);
    ASSERT_EQ(log.seen.size(), reference.size()) << "step " << aStep;
  };
  for (int step = 0; step < 30000; ++step) {
    const std::string key = randomKey();
    // Half of the steps put, a quarter get and a quarter remove, so a key that keeps coming up is
    // present about two times in three.
    switch (rng() % 4) {
      case 0:
      case 1: {
        std::string value = "value " + std::to_string(rng()) + " padded to leave inline storage";
        ASSERT_TRUE(map.Put(Bytes(key), Bytes(value)));
        reference[key] = value;
        break;
      }
      case 2: {
        nsCString stored;
        auto it = reference.find(key);
        ASSERT_EQ(bool(map.Get(Bytes(key), &stored)), it != reference.end()) << "step " << step;
        if (it != reference.end()) {
          ASSERT_EQ(Text(stored), it->second);
        }
        break;
      }
      default:
        // The key is often absent; then both calls must do nothing.
        map.Remove(Bytes(key));
        reference.erase(key);
        break;
    }
    ASSERT_EQ(map.Count(), reference.size()) << "step " << step;
    if (step % 500 == 499) checkAll(step);
    // A failed ASSERT inside checkAll returns only from the lambda, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
  }
  checkAll(30000);
}

// The typed table's inline operations and PL_DHashTableOperate over its
// operations table must do exactly the same to the array: the same slots,
// headers (collision flags included), counts and resizes, step by step,
// through growth, removed slots, rebuilds and shrinking. Either may then
// work on a table the other filled.
TEST(pldhashTyped, InlineOperationsDoWhatTheOperationsTableDoes) {
  StringTable typed;
  ASSERT_TRUE(typed.Init(16));
  PLDHashTable raw;
  // Operations, entry size and starting capacity match those of typed, so equal keys get equal
  // hashes and a difference between the arrays comes from the code path taken.
  ASSERT_TRUE(PL_DHashTableInit(&raw, &StringTable::sOps, nullptr, sizeof(StringEntry), 16));

  auto sameArrays = [&](int aStep) {
    const PLDHashTable* t = typed.GetTable();
    // The shift fixes the capacity, so it is compared first: the loop below takes its bound from
    // one table and indexes both.
    ASSERT_EQ(t->shift, raw.shift) << "step " << aStep;
    ASSERT_EQ(t->liveCount, raw.liveCount) << "step " << aStep;
    ASSERT_EQ(t->removedSlots, raw.removedSlots) << "step " << aStep;
    ASSERT_EQ(t->resizeCount, raw.resizeCount) << "step " << aStep;
    for (PRUint32 i = 0; i < PL_DHASH_TABLE_SIZE(t); ++i) {
      const auto* a = reinterpret_cast<const StringEntry*>(t->store + size_t(i) * t->entryBytes);
      const auto* b = reinterpret_cast<const StringEntry*>(raw.store + size_t(i) * raw.entryBytes);
      ASSERT_EQ(a->keyHash, b->keyHash) << "step " << aStep << ", slot " << i;
      ASSERT_EQ(t->tags[i], raw.tags[i]) << "step " << aStep << ", slot " << i;
      // Only a live entry holds a constructed key. The headers were just found equal, so the slot
      // in b is live too.
      if (PL_DHASH_ENTRY_IS_LIVE(a)) {
        ASSERT_EQ(Text(a->GetKey()), Text(b->GetKey()));
      }
    }
  };

  std::mt19937 rng(27);
  // Few keys, so that adds meet removed slots; phases of mostly adds and
  // mostly removes, so that the table grows and shrinks.
  for (int step = 0; step < 6000; ++step) {
    const nsCString key = Bytes("k" + std::to_string(rng() % 300));
    // Steps 0 to 999 grow, 1000 to 1999 shrink, and so on, three phases of each in 6000 steps.
    const bool growing = (step / 1000) % 2 == 0;
    const unsigned roll = rng() % 10;
    // Of ten rolls, a growing phase adds on 0 to 6 and removes on 7 and 8; a shrinking phase adds
    // on 0 and 1 and removes on 2 to 8. A roll of 9 looks up in both.
    if (roll < (growing ? 7u : 2u)) {
      StringEntry* a = typed.PutEntry(key);
      PLDHashEntryHdr* b = PL_DHashTableOperate(&raw, &key, PL_DHASH_ADD);
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
    } else if (roll < 9) {
      typed.RemoveEntry(key);
      (void)PL_DHashTableOperate(&raw, &key, PL_DHASH_REMOVE);  // always null
    } else {
      const bool a = typed.GetEntry(key) != nullptr;
      const bool b = PL_DHASH_ENTRY_IS_BUSY(PL_DHashTableOperate(&raw, &key, PL_DHASH_LOOKUP));
      ASSERT_EQ(a, b) << "step " << step;
    }
    sameArrays(step);
    // As above, a failure inside the lambda does not end the test by itself.
    if (HasFatalFailure()) return;
  }

  // Mixed use of one table: raw adds found by the typed look-up, typed adds
  // by the raw one.
  ASSERT_TRUE(StorePair(typed.GetTable(), Bytes("raw"), Bytes("1")));
  ASSERT_NE(typed.GetEntry(Bytes("raw")), nullptr);
  ASSERT_NE(typed.PutEntry(Bytes("typed")), nullptr);
  nsCString value;
  // "typed" was added without a value, so this succeeds with an empty string: the header decides
  // whether a key is found, not the value.
  EXPECT_TRUE(FetchPair(typed.GetTable(), Bytes("typed"), value));
  // typed cleans up in its destructor, but raw is a plain struct and needs this call to release
  // its entries and store.
  PL_DHashTableFinish(&raw);
}

}  // namespace
