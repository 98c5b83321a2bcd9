#ifndef tools_updiff_suffix_array_h__
#define tools_updiff_suffix_array_h__

// The suffix array of a byte string: sa[k] is where the k-th smallest suffix
// of text[0..size) starts (a suffix that is a prefix of another sorts first).
// It is unique, so every way of building it gives the same array.

#include <cstdint>

// With SortSuffixesInParallel on `threads` threads, or, on one thread or for
// texts under a megabyte, with libdivsufsort. False when memory runs out.
bool BuildSuffixArray(const unsigned char* text, int32_t size, int32_t* sa, int threads);

// Induced sorting whose costly steps run on `threads` threads: the suffixes
// that start a rising stretch after a falling one are sorted first (by their
// first bytes, then by prefix doubling over the names of those stretches),
// and two linear passes place every other suffix from them. Besides `sa` it
// needs about half a byte per byte of text (bit arrays, a look-ahead block,
// the sort keys of buckets that do not fit into the unused end of `sa`).
// False when memory runs out.
bool SortSuffixesInParallel(const unsigned char* text, int32_t size, int32_t* sa, int threads);

#endif  // tools_updiff_suffix_array_h__
