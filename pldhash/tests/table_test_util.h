#ifndef pldhash_table_test_util_h__
#define pldhash_table_test_util_h__

// A small entry type and instrumented hooks for exercising PLDHashTable:
// keys are 32-bit numbers, the hook hash is chosen per test, and every hook
// call is counted. The allocator can be told to fail.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pldhash.h"

struct TestEntry {
  PLDHashEntryHdr hdr;
  PRUint32 key;
  PRUint32 value;
};

// Hook state, reached through the table's userData.
struct TestHooks {
  std::function<PLDHashNumber(PRUint32)> hash = [](PRUint32 aKey) { return aKey; };
  bool failAlloc = false;
  bool failInit = false;
  int allocCalls = 0;
  int freeCalls = 0;
  int initCalls = 0;
  int clearCalls = 0;
  int moveCalls = 0;
  int finalizeCalls = 0;
  int hashCalls = 0;
  std::vector<PRUint32> allocSizes;
};

// Hooks over TestEntry that use TestHooks (initEntry sets the key and a
// value of 0).
const PLDHashTableOps* TestOps();
// The same without initEntry.
const PLDHashTableOps* TestOpsWithoutInit();

// The hook hash whose prepared form is aPrepared (for an even aPrepared of
// at least 2): lets a test put keys on chosen probe sequences.
PLDHashNumber HookHashFor(PLDHashNumber aPrepared);

inline PRUint32 Capacity(const PLDHashTable& aTable) { return PL_DHASH_TABLE_SIZE(&aTable); }
inline TestEntry* EntryAt(const PLDHashTable& aTable, PRUint32 aIndex) {
  return reinterpret_cast<TestEntry*>(aTable.store + size_t(aIndex) * aTable.entryBytes);
}
PRUint32 IndexOf(const PLDHashTable& aTable, const PLDHashEntryHdr* aEntry);

TestEntry* Lookup(PLDHashTable* aTable, PRUint32 aKey);  // null when absent
TestEntry* Add(PLDHashTable* aTable, PRUint32 aKey);
void Remove(PLDHashTable* aTable, PRUint32 aKey);

// Scans the whole array: header counts against liveCount and removedSlots,
// headers well formed, each slot's tag in step with its header, at least
// one free slot, every live key found at its own slot by a lookup and by
// both forms of the search that stops at the first slot no chain runs past.
::testing::AssertionResult TableIsConsistent(PLDHashTable* aTable);

// A table initialised with TestOps and its hooks, finished on destruction.
// Not copyable.
class TestTable {
 public:
  explicit TestTable(PRUint32 aCapacity = 16, const PLDHashTableOps* aOps = TestOps());
  ~TestTable();
  TestTable(const TestTable&) = delete;
  TestTable& operator=(const TestTable&) = delete;

  bool ok() const { return mOk; }
  PLDHashTable* operator->() { return &mTable; }
  PLDHashTable* get() { return &mTable; }
  TestHooks& hooks() { return mHooks; }

 private:
  TestHooks mHooks;
  PLDHashTable mTable;
  bool mOk;
};

#endif  // pldhash_table_test_util_h__
