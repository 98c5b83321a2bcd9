#ifndef pldhash_bench_harness_h__
#define pldhash_bench_harness_h__

// What every container of the benchmark is timed with: the keys, a small
// map interface over each container, and the timed operations. Shared by
// the benchmark and the translation units that build a baseline revision
// of the table beside the current one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unordered_set>
#include <vector>

#include "nsString.h"

namespace pldhash_bench {

typedef uintptr_t Value;

// ---- Containers behind one small interface --------------------------------------

// Table is an nsTHashtable of nsBaseHashtableET<key class, Value>.
template <class Table, class Key>
class PLDHashMap {
 public:
  PLDHashMap() {
    if (!mTable.Init(16)) abort();
  }
  void Insert(const Key& aKey, Value aValue) {
    auto* entry = mTable.PutEntry(aKey);
    if (!entry) abort();
    entry->mData = aValue;
  }
  bool Find(const Key& aKey) const { return mTable.GetEntry(aKey) != nullptr; }
  void Erase(const Key& aKey) { mTable.RemoveEntry(aKey); }
  size_t Size() const { return mTable.Count(); }

 private:
  Table mTable;
};

template <class Map, class Key>
class StdLikeMap {
 public:
  void Insert(const Key& aKey, Value aValue) { mMap[aKey] = aValue; }
  bool Find(const Key& aKey) const { return mMap.find(aKey) != mMap.end(); }
  void Erase(const Key& aKey) { mMap.erase(aKey); }
  size_t Size() const { return mMap.size(); }

 private:
  Map mMap;
};

// ---- Keys -----------------------------------------------------------------------

struct KeySet {
  // The same keys in three forms, in the same (shuffled) order.
  std::vector<nsCString> presentNs, absentNs;
  std::vector<std::string> present, absent;
  std::vector<const void*> presentPtr, absentPtr;
  std::vector<uint64_t> objects;  // pointer keys point here
};

// 20 bytes: "key-" and 16 hexadecimal digits, all distinct.
inline void MakeStringKeys(size_t aCount, KeySet& aKeys) {
  std::mt19937_64 rng(0x5eed0001 + aCount);
  std::unordered_set<std::string> seen;
  std::vector<std::string> all;
  while (all.size() < 2 * aCount) {
    char buf[32];
    snprintf(buf, sizeof buf, "key-%016llx", static_cast<unsigned long long>(rng()));
    if (seen.insert(buf).second) all.push_back(buf);
  }
  aKeys.present.assign(all.begin(), all.begin() + aCount);
  aKeys.absent.assign(all.begin() + aCount, all.end());
  for (const std::string& s : aKeys.present) aKeys.presentNs.emplace_back(s.data(), PRUint32(s.size()));
  for (const std::string& s : aKeys.absent) aKeys.absentNs.emplace_back(s.data(), PRUint32(s.size()));
}

inline void MakePointerKeys(size_t aCount, KeySet& aKeys) {
  aKeys.objects.assign(2 * aCount, 0);
  for (size_t i = 0; i < aCount; ++i) {
    aKeys.presentPtr.push_back(&aKeys.objects[i]);
    aKeys.absentPtr.push_back(&aKeys.objects[aCount + i]);
  }
  std::mt19937_64 rng(0x5eed0002 + aCount);
  std::shuffle(aKeys.presentPtr.begin(), aKeys.presentPtr.end(), rng);
  std::shuffle(aKeys.absentPtr.begin(), aKeys.absentPtr.end(), rng);
}

// ---- Benchmarks -----------------------------------------------------------------

enum class Op { kInsert, kHit, kMiss, kRemove };
const char* const kOpNames[] = {"insert", "hit", "miss", "remove"};

// Operations per iteration, for the reporter's ns/op (CPU time of an
// iteration divided by this).
inline void SetOpsPerIteration(benchmark::State& aState, size_t aOps) {
  aState.counters["ops"] = double(aOps);
}

template <class Map, class Key>
void Fill(Map& aMap, const std::vector<Key>& aKeys) {
  Value v = 1;
  for (const Key& k : aKeys) aMap.Insert(k, v++);
}

template <class Map, class Key>
void RunOp(benchmark::State& aState, Op aOp, const std::vector<Key>* aPresent,
           const std::vector<Key>* aAbsent) {
  const std::vector<Key>& present = *aPresent;
  const std::vector<Key>& absent = *aAbsent;
  switch (aOp) {
    case Op::kInsert:
      for (auto _ : aState) {
        aState.PauseTiming();
        std::optional<Map> map(std::in_place);
        aState.ResumeTiming();
        Fill(*map, present);
        benchmark::DoNotOptimize(map->Size());
        aState.PauseTiming();
        map.reset();
        aState.ResumeTiming();
      }
      break;
    case Op::kHit:
    case Op::kMiss: {
      Map map;
      Fill(map, present);
      // Hits take the keys in an order of their own: in the order of
      // insertion a node-based map reads its nodes in the order they were
      // allocated, which times the allocator's locality, not the table.
      std::vector<Key> probes = aOp == Op::kHit ? present : absent;
      if (aOp == Op::kHit) {
        std::shuffle(probes.begin(), probes.end(), std::mt19937_64(0x5eed0003 + probes.size()));
      }
      const bool expected = aOp == Op::kHit;
      for (auto _ : aState) {
        size_t found = 0;
        for (const Key& k : probes) found += map.Find(k) == expected;
        if (found != probes.size()) aState.SkipWithError("lookup gave a wrong answer");
        benchmark::DoNotOptimize(found);
      }
      break;
    }
    case Op::kRemove:
      for (auto _ : aState) {
        aState.PauseTiming();
        std::optional<Map> map(std::in_place);
        Fill(*map, present);
        aState.ResumeTiming();
        for (const Key& k : present) map->Erase(k);
        if (map->Size() != 0) aState.SkipWithError("remove left entries behind");
        aState.PauseTiming();
        map.reset();
        aState.ResumeTiming();
      }
      break;
  }
  SetOpsPerIteration(aState, present.size());
}

inline std::string Name(const char* aKeyKind, size_t aCount, Op aOp, const char* aContainer) {
  return std::string(aKeyKind) + "/" + std::to_string(aCount) + "/" + kOpNames[int(aOp)] + "/" +
         aContainer;
}

// Registers one operation of one container, keyed by strings (of type
// StringKey: nsCString or std::string) and by pointers.
template <class StringMap, class StringKey, class PointerMap>
void RegisterContainer(const char* aContainer, Op aOp, const KeySet& aKeys,
                       const std::vector<StringKey>& aPresent, const std::vector<StringKey>& aAbsent) {
  const size_t count = aKeys.presentPtr.size();
  benchmark::RegisterBenchmark(Name("str20", count, aOp, aContainer).c_str(),
                               RunOp<StringMap, StringKey>, aOp, &aPresent, &aAbsent);
  benchmark::RegisterBenchmark(Name("ptr", count, aOp, aContainer).c_str(),
                               RunOp<PointerMap, const void*>, aOp, &aKeys.presentPtr,
                               &aKeys.absentPtr);
}

// Registers one operation of the baseline revision's table, under the
// name "baseline" (only in builds configured with PLDHASH_BASELINE).
void RegisterBaseline(Op aOp, const KeySet& aKeys);

}  // namespace pldhash_bench

#endif  // pldhash_bench_harness_h__
