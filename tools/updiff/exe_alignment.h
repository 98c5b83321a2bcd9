#ifndef tools_updiff_exe_alignment_h__
#define tools_updiff_exe_alignment_h__

// Which bytes of two files correspond, as an "UPDIFF10" patch says (its runs
// of bytes added to old bytes), and the addresses of loaded segments: the
// maker of executable patches matches labels along them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exe_image.h"

struct ExeAlignedRun {
  uint32_t new_start;
  uint32_t old_start;
  uint32_t length;
};

// The runs of the control block of `control_size` bytes, in the new file's
// order. May throw std::bad_alloc.
std::vector<ExeAlignedRun> ExeAlignedRuns(const unsigned char* control, size_t control_size);

// Where new-file offset `offset` falls in the old file.
bool ExeMapToOld(const std::vector<ExeAlignedRun>& runs, uint32_t offset, uint32_t* old_offset);

// The loaded segments among `regions`.
std::vector<ExeRegion> ExeLoadSegments(const std::vector<ExeRegion>& regions);

bool ExeAddressToOffset(const std::vector<ExeRegion>& segments, uint32_t address, uint32_t* offset);
bool ExeOffsetToAddress(const std::vector<ExeRegion>& segments, uint32_t offset, uint32_t* address);

#endif  // tools_updiff_exe_alignment_h__
