#ifndef updater_patch_pieces_h__
#define updater_patch_pieces_h__

// Applies a "UPDIFF10" patch held in memory, cutting its output into
// pieces that are made side by side on several threads. One pass over the
// control triples first checks them as the serial applier does and notes,
// at each piece's first output byte, where the piece stands in the diff
// block, the extra block and the source (prefix sums of the triples); the
// pieces are then independent. The output reaches the writer in order, in
// windows of a few pieces, so that memory stays small whatever the patch
// makes; neither the patch nor the source is changed.
//
// A patch whose triples fail a check gives the serial applier's status
// after the same output bytes it would have written before failing.

#include <cstddef>
#include <functional>

#include "ups.h"

// Where the bytes of the diff and extra blocks in [from, to) are no longer
// needed (they may be given back); called after each window.
using PatchBytesDone = std::function<void(const unsigned char* from, const unsigned char* to)>;

// `body` holds the control, diff and extra blocks (the sizes `header`
// gives); `source` holds header.source_size bytes. Up to `threads`
// threads (fewer for a small patch). kStatusOk, kStatusBadData,
// kStatusWrite (the writer refused bytes) or kStatusNoMemory.
int ApplyPatchInPieces(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                       int threads, UPSWriter writer, void* context, const PatchBytesDone& done = nullptr);

// The same into `out`, for a patch that must make exactly `size` bytes:
// kStatusBadData when it makes another number of bytes or fails a check
// (what `out` then holds is undefined), nothing made then.
int ApplyPatchInPiecesInto(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                           int threads, unsigned char* out, size_t size, const PatchBytesDone& done = nullptr);

// Output bytes per piece (for tests).
inline constexpr size_t kPatchPieceSize = 1 << 20;

#endif  // updater_patch_pieces_h__
