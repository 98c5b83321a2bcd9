#ifndef updater_formats_exe_jump_tables_h__
#define updater_formats_exe_jump_tables_h__

// Jump tables of position-independent code: arrays of 4-byte offsets from
// the table's own address to code, which a RIP-relative lea loads the
// address of. Each offset names a code address, so it is a reference whose
// base is the table's address.

#include <vector>

#include "exe_image.h"

// Appends to `*tables` a region of kind kExeRegionJumpTable for each table
// found: a 4-aligned address that a RIP-relative lea in one of the code
// regions of `regions` loads, inside one of `data_sections`, followed by at
// least two offsets that land in a code region; the table ends before the
// first one that does not, before the next such address, or at the end of
// its section. The walk over the code also appends the references of the
// code regions to `*code_refs` (in file order) when it is not null, as
// ExeFindReferences would find them. May throw std::bad_alloc.
void ExeFindJumpTables(const unsigned char* data, const std::vector<ExeRegion>& regions,
                       const std::vector<ExeRegion>& data_sections, std::vector<ExeRegion>* tables,
                       std::vector<ExeReference>* code_refs);

#endif  // updater_formats_exe_jump_tables_h__
