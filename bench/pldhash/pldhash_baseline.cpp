// The baseline revision's typed table, registered beside the current one.
// CMake copies this file into the folder that holds the revision's table
// headers, so that the quoted includes below find those headers (and they
// find each other) before the current ones.

#include "pldhash_baseline_prelude.h"
#include "pldhash_bench_harness.h"

namespace pldhash_baseline {

// The runtime's HashString as it was before it read words: 32-bit FNV-1a,
// one multiply per byte, out of line.
__attribute__((noinline)) PRUint32 BaselineHashString(const nsACString_internal& aStr) {
  PRUint32 h = 2166136261u;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(aStr.BeginReading());
  for (PRUint32 i = 0; i < aStr.Length(); ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

// The revision's key classes call HashString: give them the baseline one.
#define HashString BaselineHashString
#include "nsBaseHashtable.h"
#include "nsHashKeys.h"
#include "nsTHashtable.h"
#undef HashString

}  // namespace pldhash_baseline

void pldhash_bench::RegisterBaseline(Op aOp, const KeySet& aKeys) {
  using namespace pldhash_baseline;
  typedef PLDHashMap<nsTHashtable<nsBaseHashtableET<nsCStringHashKey, Value>>, nsCString> String;
  typedef PLDHashMap<nsTHashtable<nsBaseHashtableET<nsVoidPtrHashKey, Value>>, const void*> Pointer;
  RegisterContainer<String, nsCString, Pointer>("baseline", aOp, aKeys, aKeys.presentNs,
                                                aKeys.absentNs);
}
