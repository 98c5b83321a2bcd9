// The double-hash table, through its typed layer, beside std::unordered_map
// and absl::flat_hash_map, in one run: 20-byte 8-bit string keys and pointer
// keys, at 1,000 and 1,000,000 entries; insert, successful lookup, failed
// lookup and remove. Values are pointer-sized integers.
//
// Each benchmark's time is per pass over all keys; the table at the end
// gives CPU ns per operation (per key inserted, looked up or removed).
// Insert times building a fresh table from empty (the table's destruction
// is not timed); remove times removing every key of a full table (its
// building is not timed). Keys are inserted in a shuffled order, the same
// for every container, and looked up in another one. At the end a table of ns/op and the ratios of the
// table over each other container is printed.
//
// Run by hand on a Release build:  <build>/bench/pldhash_bench
// On a busy machine add --benchmark_repetitions=3: the table then shows
// the medians. Configured with -DPLDHASH_BASELINE=<git revision>, the
// table of that revision runs beside the current one as "baseline"
// (README.md).

#include <map>
#include <memory>
#include <unordered_map>

#include "nsBaseHashtable.h"
#include "nsHashKeys.h"
#include "nsTHashtable.h"
#include "pldhash_bench_harness.h"

#if PLDHASH_BENCH_HAVE_ABSL
#include "absl/container/flat_hash_map.h"
#endif

using namespace pldhash_bench;

namespace {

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

// One row per key kind, size and operation: ns per operation of each
// container, then the current table's time over each other one's.
void PrintRatios(const std::map<std::string, double>& aResults,
                 const std::vector<size_t>& aCounts) {
  auto get = [&](const std::string& aName) {
    auto it = aResults.find(aName);
    return it == aResults.end() ? -1.0 : it->second;
  };
  static const char* const kOthers[] = {"baseline", "unordered_map", "flat_hash_map"};
  static const char* const kRatioNames[] = {"pld/base", "pld/um", "pld/fhm"};
  printf("\n%-6s %8s %-7s %8s", "keys", "entries", "op", "pldhash");
  for (const char* other : kOthers) printf(" %14s", other);
  for (const char* ratio : kRatioNames) printf(" %9s", ratio);
  printf("\n");
  for (const char* kind : {"str20", "ptr"}) {
    for (size_t count : aCounts) {
      for (int op = 0; op < 4; ++op) {
        const double pld = get(Name(kind, count, Op(op), "pldhash"));
        if (pld < 0) continue;  // filtered out of this run
        double others[3];
        printf("%-6s %8zu %-7s %8.1f", kind, count, kOpNames[op], pld);
        for (int i = 0; i < 3; ++i) {
          others[i] = get(Name(kind, count, Op(op), kOthers[i]));
          if (others[i] >= 0) {
            printf(" %14.1f", others[i]);
          } else {
            printf(" %14s", "n/a");
          }
        }
        for (double other : others) {
          if (other > 0) {
            printf(" %9.2f", pld / other);
          } else {
            printf(" %9s", "n/a");
          }
        }
        printf("\n");
      }
    }
  }
  printf("(ns per operation; ratios below 1 mean the current pldhash is faster)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<size_t> counts = {1000, 1000000};
  std::vector<std::unique_ptr<KeySet>> keySets;

  typedef PLDHashMap<nsTHashtable<nsBaseHashtableET<nsCStringHashKey, Value>>, nsCString> PldString;
  typedef PLDHashMap<nsTHashtable<nsBaseHashtableET<nsVoidPtrHashKey, Value>>, const void*> PldPtr;
  typedef StdLikeMap<std::unordered_map<std::string, Value>, std::string> StdString;
  typedef StdLikeMap<std::unordered_map<const void*, Value>, const void*> StdPtr;
#if PLDHASH_BENCH_HAVE_ABSL
  typedef StdLikeMap<absl::flat_hash_map<std::string, Value>, std::string> AbslString;
  typedef StdLikeMap<absl::flat_hash_map<const void*, Value>, const void*> AbslPtr;
#endif

  // The containers of one operation run one after the other, so that a
  // change in the machine's load falls on all of them alike.
  for (size_t count : counts) {
    keySets.push_back(std::make_unique<KeySet>());
    KeySet& keys = *keySets.back();
    MakeStringKeys(count, keys);
    MakePointerKeys(count, keys);
    for (int i = 0; i < 4; ++i) {
      const Op op = Op(i);
      RegisterContainer<PldString, nsCString, PldPtr>("pldhash", op, keys, keys.presentNs,
                                                      keys.absentNs);
#if PLDHASH_BENCH_BASELINE
      RegisterBaseline(op, keys);
#endif
      RegisterContainer<StdString, std::string, StdPtr>("unordered_map", op, keys, keys.present,
                                                        keys.absent);
#if PLDHASH_BENCH_HAVE_ABSL
      RegisterContainer<AbslString, std::string, AbslPtr>("flat_hash_map", op, keys, keys.present,
                                                          keys.absent);
#endif
    }
  }

  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.results(), counts);
  benchmark::Shutdown();
  return 0;
}
