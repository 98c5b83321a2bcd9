#ifndef nsMemory_h__
#define nsMemory_h__

// Heap memory of the runtime. Every buffer that one part of the runtime
// hands to another (strings made by ToNewCString, adopted string buffers,
// array storage) comes from NS_Alloc and goes back with NS_Free, so callers
// never need to know which part allocated it.
//
// NS_Alloc and NS_Realloc return null when memory cannot be had; they never
// abort. NS_Free(nullptr) does nothing.

#include <stddef.h>

void* NS_Alloc(size_t aSize);
void* NS_Realloc(void* aPtr, size_t aSize);
void NS_Free(void* aPtr);

class nsMemory {
 public:
  static void* Alloc(size_t aSize) { return NS_Alloc(aSize); }
  static void* Realloc(void* aPtr, size_t aSize) { return NS_Realloc(aPtr, aSize); }
  static void Free(void* aPtr) { NS_Free(aPtr); }
  // A heap copy of aSize bytes at aPtr, or null when memory runs out.
  static void* Clone(const void* aPtr, size_t aSize);

  // Test seam: after aCount more successful NS_Alloc/NS_Realloc calls,
  // every further call fails (returns null) until this is called again with
  // a negative count, which switches the failure off. Process-wide; meant
  // for single-threaded tests of out-of-memory paths.
  static void SetFailureCountdownForTesting(long aCount);
};

#endif  // nsMemory_h__
