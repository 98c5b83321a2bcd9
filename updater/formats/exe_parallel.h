#ifndef updater_formats_exe_parallel_h__
#define updater_formats_exe_parallel_h__

// Work of the executable patch spread over a few threads: a range of
// indexes cut into contiguous shares, one a thread.

#include <cstddef>
#include <functional>

// How many shares of at least `min_share` indexes (but always 1) [0, count)
// is cut into for `threads` threads.
size_t ExeShareCount(int threads, size_t count, size_t min_share);

// Calls `work(share, begin, end)` for each of `shares` (at least 1)
// contiguous shares of [0, count), share k being [count * k / shares,
// count * (k + 1) / shares); all but the first on threads of their own.
// Returns once all have ended. Where no thread can be started, the share
// is done on the calling thread: the same result.
void ExeRunShares(size_t shares, size_t count,
                  const std::function<void(size_t share, size_t begin, size_t end)>& work);

// memcpy on up to `threads` threads, so that the page faults of a fresh
// `dest` are taken on several cores.
void ExeCopyParallel(unsigned char* dest, const unsigned char* source, size_t size, int threads);

#endif  // updater_formats_exe_parallel_h__
