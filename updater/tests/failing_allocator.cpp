/*
 * Replaces the global operator new and delete with malloc and free. The four forms of new share
 * one atomic countdown across threads, so the chosen allocation throws, or returns null in the
 * nothrow forms.
 */
#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> sAllocationsLeft{-1};  // -1: never fail
std::atomic<bool> sFailed{false};

void* Allocate(std::size_t size) {
  // Armed with 2, two calls bring the count to 0; the third finds 0, throws and leaves -1, so
  // later calls succeed.
  if (sAllocationsLeft.load(std::memory_order_relaxed) >= 0 && sAllocationsLeft.fetch_sub(1) == 0) {
    sFailed = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would pass for exhausted memory.
  void* memory = malloc(size ? size : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

void FailAllocationAfter(long n) {
  sFailed = false;
  sAllocationsLeft = n;
}

bool StopFailingAllocations() {
  sAllocationsLeft = -1;
  return sFailed.exchange(false);
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, std::size_t) noexcept { free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { free(memory); }
