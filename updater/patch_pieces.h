#ifndef updater_patch_pieces_h__
#define updater_patch_pieces_h__

// The updater's calls of the formats library's in-memory applier (ups.h):
// a patch held in memory whose output is made in pieces side by side on
// several threads and reaches the writer in order, so that memory stays
// small whatever the patch makes; neither the patch nor the source is
// changed. A patch whose triples fail a check gives the serial applier's
// status after the same output bytes it would have written before failing.

#include <cstddef>
#include <functional>

#include "ups.h"

// Where the bytes of the diff and extra blocks in [from, to) are no longer
// needed (they may be given back); called after each piece is written (of
// the Into form, after each window of pieces).
using PatchBytesDone = std::function<void(const unsigned char* from, const unsigned char* to)>;

// `done` as the appliers of ups.h take it (null for none), with the
// context to give them; `done` must outlive their call.
UPSBytesDone DoneOf(const PatchBytesDone& done);
void* DoneContext(const PatchBytesDone& done);

// `body` holds the control, diff and extra blocks (the sizes `header`
// gives); `source` holds header.source_size bytes. Up to `threads`
// threads (fewer for a small patch). kStatusOk, kStatusBadData,
// kStatusWrite (the writer refused bytes; kStatusBadData when they were
// the last before the patch's fault) or kStatusNoMemory.
int ApplyPatchInPieces(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                       int threads, UPSWriter writer, void* context, const PatchBytesDone& done = nullptr);

// The same into `out`, for a patch that must make exactly `size` bytes:
// kStatusBadData when it makes another number of bytes or fails a check
// (what `out` then holds is undefined), nothing made then.
int ApplyPatchInPiecesInto(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                           int threads, unsigned char* out, size_t size, const PatchBytesDone& done = nullptr);

// Output bytes per piece (for tests).
inline constexpr size_t kPatchPieceSize = kUPSPieceSize;

#endif  // updater_patch_pieces_h__
