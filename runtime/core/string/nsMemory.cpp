// The runtime's heap: malloc underneath, with a countdown that makes
// allocations fail on purpose so that tests can reach out-of-memory paths.

#include "nsMemory.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

// Negative: no failures. Otherwise the number of allocations that still
// succeed before every further one fails.
std::atomic<long> sFailureCountdown{-1};

bool ShouldFail() {
  long n = sFailureCountdown.load(std::memory_order_relaxed);
  if (n < 0) return false;
  if (n == 0) return true;
  sFailureCountdown.store(n - 1, std::memory_order_relaxed);
  return false;
}

}  // namespace

void* NS_Alloc(size_t aSize) {
  if (ShouldFail()) return nullptr;
  return malloc(aSize ? aSize : 1);
}

void* NS_Realloc(void* aPtr, size_t aSize) {
  if (ShouldFail()) return nullptr;
  return realloc(aPtr, aSize ? aSize : 1);
}

void NS_Free(void* aPtr) { free(aPtr); }

void* nsMemory::Clone(const void* aPtr, size_t aSize) {
  void* copy = NS_Alloc(aSize);
  if (copy && aSize) memcpy(copy, aPtr, aSize);
  return copy;
}

void nsMemory::SetFailureCountdownForTesting(long aCount) {
  sFailureCountdown.store(aCount < 0 ? -1 : aCount, std::memory_order_relaxed);
}
