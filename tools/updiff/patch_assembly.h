#ifndef tools_updiff_patch_assembly_h__
#define tools_updiff_patch_assembly_h__

// Writes a whole "UPDIFF10" patch from its runs.

#include <cstdint>
#include <span>
#include <vector>

#include "patch_run.h"

// Stores the header and the three blocks that the runs of `pieces` (in
// order) describe in `*patch`, sized once from the runs so that no block is
// held twice, on up to `threads` threads. kStatusBadData when the control
// block outgrows its 32-bit size field; kStatusNoMemory.
int AssemblePatch(const unsigned char* old_data, int64_t old_size, const unsigned char* new_data,
                  int64_t new_size, const std::vector<std::span<const PatchRun>>& pieces,
                  int threads, std::vector<unsigned char>* patch);

#endif  // tools_updiff_patch_assembly_h__
