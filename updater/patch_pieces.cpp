/*
 * Adapts the updater's patch calls to the in-memory appliers of ups.h. Both entry points work out
 * the length of the body from the header and turn the caller's std::function into a plain callback
 * with a context pointer. One streams the output to a writer; the other fills a buffer and insists
 * on an exact size.
 */
#include "patch_pieces.h"

#include <cstdint>

#include "status.h"

namespace {

size_t BodySize(const UPSPatchHeader& header) {
  // Summed in 64 bits, so that narrower block sizes cannot wrap before the cast.
  return static_cast<size_t>(uint64_t{header.control_size} + header.diff_size + header.extra_size);
}

void TellDone(void* context, const unsigned char* from, const unsigned char* to) {
  (*static_cast<const PatchBytesDone*>(context))(from, to);
}

}  // namespace

// Null exactly when DoneContext is null, so TellDone never gets a null context.
UPSBytesDone DoneOf(const PatchBytesDone& done) { return done ? TellDone : nullptr; }
void* DoneContext(const PatchBytesDone& done) { return done ? const_cast<PatchBytesDone*>(&done) : nullptr; }

int ApplyPatchInPieces(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                       int threads, UPSWriter writer, void* context, const PatchBytesDone& done) {
  return UPS_ApplyPatchMemoryParallel(&header, body, BodySize(header), source, threads, writer, context,
                                      DoneOf(done), DoneContext(done));
}

int ApplyPatchInPiecesInto(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                           int threads, unsigned char* out, size_t size, const PatchBytesDone& done) {
  size_t made = 0;
  const int status = UPS_ApplyPatchMemoryInto(&header, body, BodySize(header), source, threads, out, size, &made,
                                              DoneOf(done), DoneContext(done));
  // More bytes than `size` (kStatusWrite) or fewer: not the patch expected.
  if (status == kStatusWrite || (status == kStatusOk && made != size)) return kStatusBadData;
  // Other failures, such as kStatusNoMemory, reach the caller unchanged.
  return status;
}
