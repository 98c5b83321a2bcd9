#ifndef tools_updiff_patch_maker_h__
#define tools_updiff_patch_maker_h__

// Maker of uncompressed "UPDIFF10" binary patches (the format and its applier
// are in updater/formats/ups.h).
//
// The patch is meant to be bzip2-compressed afterwards (as an archive item),
// so the diff block is the byte-wise difference of approximately matching
// regions and is mostly zero where the two files agree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Largest input the format can describe: its sizes and seeks are 32-bit and
// the applier treats them as signed, so both files must stay below 2 GiB.
inline constexpr uint64_t kPatchMaxFileSize = 0x7FFFFFFF;

// Builds a patch that turns the `old_size` bytes at `old_data` into the
// `new_size` bytes at `new_data` (either pointer may be null when its size is
// 0) and stores it, header included, in `*patch`.
// Returns an updater status code (status.h): kStatusOk; kStatusBadData when a
// file is larger than kPatchMaxFileSize or the patch would not fit the
// format's 32-bit fields; kStatusNoMemory. `*patch` is cleared on failure.
// The matching runs on PatchThreads() threads; the patch is the same on any
// number of them.
int MakePatch(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
              size_t new_size, std::vector<unsigned char>* patch);

// The same on `threads` threads (1 or less: on this one).
int MakePatch(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
              size_t new_size, int threads, std::vector<unsigned char>* patch);

// The same with the suffix array of the old file already built (as
// BuildSuffixArray builds it; null: built here), so that a caller can build
// it alongside other work. The array is freed once the matches are found,
// before the patch is written.
int MakePatchWithSuffixes(const unsigned char* old_data, size_t old_size,
                          const unsigned char* new_data, size_t new_size,
                          std::unique_ptr<int32_t[]> old_suffixes, int threads,
                          std::vector<unsigned char>* patch);

inline constexpr int kPatchMaxThreads = 8;

// The threads the process may run on (its CPU affinity), at most
// kPatchMaxThreads, at least 1.
int PatchThreads();

#endif  // tools_updiff_patch_maker_h__
