#ifndef updater_formats_exe_unwind_h__
#define updater_formats_exe_unwind_h__

// The pointers of the unwind tables that name code addresses: the FDE
// table of .eh_frame_hdr (relative to the section's start) and, in
// .eh_frame, each FDE's start address and LSDA pointer (relative to the
// field itself). Only the common 4-byte signed encodings are taken; the
// records are walked by their lengths and their CIEs' augmentations, bytes
// that are never pointers, so a table whose pointers were replaced by
// labels is walked the same way.

#include <vector>

#include "exe_image.h"

// Appends the references of the unwind region `region` (whose bytes start
// at `start`) to `*refs` in file order. May throw std::bad_alloc.
void ExeFindEhFrameHdrReferences(const unsigned char* start, const ExeRegion& region,
                                 std::vector<ExeReference>* refs);
void ExeFindEhFrameReferences(const unsigned char* start, const ExeRegion& region,
                              std::vector<ExeReference>* refs);

#endif  // updater_formats_exe_unwind_h__
