// The double-hash table, through its typed layer, beside std::unordered_map
// and absl::flat_hash_map, in one run: 20-byte 8-bit string keys and pointer
// keys, at 1,000 and 1,000,000 entries; insert, successful lookup, failed
// lookup and remove. Values are pointer-sized integers.
//
// Each benchmark's time is per pass over all keys; the table at the end
// gives CPU ns per operation (per key inserted, looked up or removed).
// Insert times building a fresh table from empty (the table's destruction
// is not timed); remove times removing every key of a full table (its
// building is not timed). Keys are used in a shuffled order, the same for
// every container. At the end a table of ns/op and the ratios pldhash /
// unordered_map and pldhash / flat_hash_map is printed.
//
// Run by hand on a Release build:  <build>/bench/pldhash_bench
// On a busy machine add --benchmark_repetitions=3: the table then shows
// the medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <stdio.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nsBaseHashtable.h"
#include "nsHashKeys.h"
#include "nsString.h"
#include "nsTHashtable.h"

#if PLDHASH_BENCH_HAVE_ABSL
#include "absl/container/flat_hash_map.h"
#endif

namespace {

typedef uintptr_t Value;

// ---- Containers behind one small interface --------------------------------------

template <class KeyClass, class Key>
class PLDHashMap {
 public:
  PLDHashMap() { mTable.Init(16); }
  void Insert(const Key& aKey, Value aValue) { mTable.PutEntry(aKey)->mData = aValue; }
  bool Find(const Key& aKey) const { return mTable.GetEntry(aKey) != nullptr; }
  void Erase(const Key& aKey) { mTable.RemoveEntry(aKey); }
  size_t Size() const { return mTable.Count(); }

 private:
  nsTHashtable<nsBaseHashtableET<KeyClass, Value>> mTable;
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
void MakeStringKeys(size_t aCount, KeySet& aKeys) {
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

void MakePointerKeys(size_t aCount, KeySet& aKeys) {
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
void SetOpsPerIteration(benchmark::State& aState, size_t aOps) {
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
      const std::vector<Key>& probes = aOp == Op::kHit ? present : absent;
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

// ---- Result table ---------------------------------------------------------------

// Records the ns per operation of every run by name while printing as
// usual.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& aRuns) override {
    ConsoleReporter::ReportRuns(aRuns);
    for (const Run& run : aRuns) {
      auto it = run.counters.find("ops");
      if (it == run.counters.end() || run.error_occurred || it->second.value <= 0) continue;
      // With --benchmark_repetitions the median stands for the benchmark.
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      const std::string& name = run.run_name.function_name;
      if (!aggregate && mFromMedian.count(name)) continue;
      if (aggregate) mFromMedian.insert(name);
      // Adjusted CPU time is per iteration, in the run's time unit.
      const double ns =
          run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      mResults[name] = ns / it->second.value;
    }
  }
  const std::map<std::string, double>& results() const { return mResults; }

 private:
  std::map<std::string, double> mResults;
  std::unordered_set<std::string> mFromMedian;
};

std::string Name(const char* aKeyKind, size_t aCount, Op aOp, const char* aContainer) {
  return std::string(aKeyKind) + "/" + std::to_string(aCount) + "/" +
         kOpNames[int(aOp)] + "/" + aContainer;
}

void PrintRatios(const std::map<std::string, double>& aResults,
                 const std::vector<size_t>& aCounts) {
  auto get = [&](const std::string& aName) {
    auto it = aResults.find(aName);
    return it == aResults.end() ? -1.0 : it->second;
  };
  printf("\n%-8s %9s %-7s %10s %14s %14s %9s %9s\n", "keys", "entries", "op", "pldhash",
         "unordered_map", "flat_hash_map", "pld/um", "pld/fhm");
  for (const char* kind : {"str20", "ptr"}) {
    for (size_t count : aCounts) {
      for (int op = 0; op < 4; ++op) {
        double pld = get(Name(kind, count, Op(op), "pldhash"));
        double um = get(Name(kind, count, Op(op), "unordered_map"));
        double fhm = get(Name(kind, count, Op(op), "flat_hash_map"));
        if (pld < 0 || um < 0) continue;  // filtered out of this run
        printf("%-8s %9zu %-7s %10.1f %14.1f ", kind, count, kOpNames[op], pld, um);
        if (fhm >= 0) {
          printf("%14.1f %9.2f %9.2f\n", fhm, pld / um, pld / fhm);
        } else {
          printf("%14s %9.2f %9s\n", "n/a", pld / um, "n/a");
        }
      }
    }
  }
  printf("(ns per operation; ratios below 1 mean pldhash is faster)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<size_t> counts = {1000, 1000000};
  std::vector<std::unique_ptr<KeySet>> keySets;

  typedef PLDHashMap<nsCStringHashKey, nsCString> PldString;
  typedef StdLikeMap<std::unordered_map<std::string, Value>, std::string> StdString;
  typedef PLDHashMap<nsVoidPtrHashKey, const void*> PldPtr;
  typedef StdLikeMap<std::unordered_map<const void*, Value>, const void*> StdPtr;
#if PLDHASH_BENCH_HAVE_ABSL
  typedef StdLikeMap<absl::flat_hash_map<std::string, Value>, std::string> AbslString;
  typedef StdLikeMap<absl::flat_hash_map<const void*, Value>, const void*> AbslPtr;
#endif

  for (size_t count : counts) {
    keySets.push_back(std::make_unique<KeySet>());
    KeySet* keys = keySets.back().get();
    MakeStringKeys(count, *keys);
    MakePointerKeys(count, *keys);
    for (int i = 0; i < 4; ++i) {
      const Op op = Op(i);
      benchmark::RegisterBenchmark(Name("str20", count, op, "pldhash").c_str(),
                                   RunOp<PldString, nsCString>, op, &keys->presentNs,
                                   &keys->absentNs);
      benchmark::RegisterBenchmark(Name("str20", count, op, "unordered_map").c_str(),
                                   RunOp<StdString, std::string>, op, &keys->present,
                                   &keys->absent);
#if PLDHASH_BENCH_HAVE_ABSL
      benchmark::RegisterBenchmark(Name("str20", count, op, "flat_hash_map").c_str(),
                                   RunOp<AbslString, std::string>, op, &keys->present,
                                   &keys->absent);
#endif
      benchmark::RegisterBenchmark(Name("ptr", count, op, "pldhash").c_str(),
                                   RunOp<PldPtr, const void*>, op, &keys->presentPtr,
                                   &keys->absentPtr);
      benchmark::RegisterBenchmark(Name("ptr", count, op, "unordered_map").c_str(),
                                   RunOp<StdPtr, const void*>, op, &keys->presentPtr,
                                   &keys->absentPtr);
#if PLDHASH_BENCH_HAVE_ABSL
      benchmark::RegisterBenchmark(Name("ptr", count, op, "flat_hash_map").c_str(),
                                   RunOp<AbslPtr, const void*>, op, &keys->presentPtr,
                                   &keys->absentPtr);
#endif
    }
  }

  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.results(), counts);
  benchmark::Shutdown();
  return 0;
}
