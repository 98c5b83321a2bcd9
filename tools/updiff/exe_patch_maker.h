#ifndef tools_updiff_exe_patch_maker_h__
#define tools_updiff_exe_patch_maker_h__

// Maker of "UPDIFX10" patches of x86-64 ELF files (format and applier in
// updater/formats/exe_patch.h), and the choice between them and "UPDIFF10".

#include <cstddef>
#include <vector>

// Builds an "UPDIFX10" patch from the `old_size` bytes at `old_data` to the
// `new_size` bytes at `new_data` on `threads` threads. `plain_patch`, the
// "UPDIFF10" patch of the same pair, tells which parts of the files
// correspond. The patch is applied once in memory before it is returned.
// kStatusBadData when either file is no x86-64 ELF file, too large, or the
// patch does not give the new file back; kStatusNoMemory. `*patch` is
// cleared on failure.
int MakeExePatch(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
                 size_t new_size, const std::vector<unsigned char>& plain_patch, int threads,
                 std::vector<unsigned char>* patch);

// The smaller after bzip2 (as in an update archive) of the "UPDIFF10" patch
// and, when both files are x86-64 ELF files, the "UPDIFX10" patch. Fails
// only where MakePatch fails.
int MakeSmallestPatch(const unsigned char* old_data, size_t old_size,
                      const unsigned char* new_data, size_t new_size, int threads,
                      std::vector<unsigned char>* patch);

#endif  // tools_updiff_exe_patch_maker_h__
