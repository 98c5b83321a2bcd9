#ifndef updater_tests_failing_allocator_h__
#define updater_tests_failing_allocator_h__

// The test program's operator new, which can be told to fail once: the
// n-th allocation from now (on any thread) throws std::bad_alloc, as a
// process that has run out of memory sees it, and every other one
// succeeds.

// Arms the failure: `n` allocations succeed, the next one fails.
void FailAllocationAfter(long n);
// Disarms it; true when the failure happened since it was armed.
bool StopFailingAllocations();

#endif  // updater_tests_failing_allocator_h__
