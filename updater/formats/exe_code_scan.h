#ifndef updater_formats_exe_code_scan_h__
#define updater_formats_exe_code_scan_h__

// The reference fields of one code region, found by decoding its
// instructions in order from its start (an instruction the decoder is unsure
// of is skipped a byte at a time).

#include <cstdint>
#include <vector>

#include "exe_image.h"

// Code regions are decoded on up to this many threads.
inline constexpr int kExeCodeScanThreads = 8;

// Appends the fields of the code region `region` (its bytes at `start`) to
// `*refs`, in order, with the address after each instruction as its base.
// Large regions are decoded in pieces on up to `threads` threads, each
// piece from its own first byte; a piece's decoding joins the one from the
// region's start where both reach the same instruction start (from there
// they go the same way), and up to there the fields are those of the walk
// from the start, so the result is that of one walk. Throws std::bad_alloc.
void ExeFindCodeReferences(const unsigned char* start, const ExeRegion& region, int threads,
                           std::vector<ExeReference>* refs);

// An address that a RIP-relative lea loads (a jump table's, when it is
// 4-aligned), and the offset of the lea's field in the file.
struct ExeLoadedAddress {
  uint32_t field;
  uint32_t address;
};

// The same walk, appending the fields to `*refs` and the 4-aligned
// addresses that lea loads to `*loaded`, either of which may be null.
void ExeScanCode(const unsigned char* start, const ExeRegion& region, int threads,
                 std::vector<ExeReference>* refs, std::vector<ExeLoadedAddress>* loaded);

#endif  // updater_formats_exe_code_scan_h__
