/*
 * Lays out a patch as a header followed by the control, diff and extra blocks. A first pass over
 * the runs adds up block sizes and records where each piece begins, so that the buffer is
 * allocated once and threads can fill it without locks. The header is encoded last, when the
 * checksum is known.
 */
#include "patch_assembly.h"

#include <cstring>
#include <new>

#include "parallel_tasks.h"
#include "status.h"
#include "ups.h"

namespace {

// Where one piece's runs go in each block.
struct PieceStart {
  // Byte offsets from the start of each block, not from the start of the patch.
  uint64_t control = 0;
  uint64_t diff = 0;
  uint64_t extra = 0;
};

// Writes one piece from the given positions onwards. The three pointers must advance by exactly
// what AssemblePatch counted for the piece, or it would run into the next piece's bytes.
void WritePiece(const unsigned char* old_data, const unsigned char* new_data,
                std::span<const PatchRun> piece, unsigned char* control, unsigned char* diff,
                unsigned char* extra) {
  for (const PatchRun& run : piece) {
    UPS_EncodeControl(static_cast<uint32_t>(run.forward), static_cast<uint32_t>(run.extra_count),
                      static_cast<int32_t>(run.seek), control);
    control += kUPSControlTripleSize;
    const unsigned char* new_bytes = new_data + run.diff_new;
    const unsigned char* old_bytes = old_data + run.diff_old;
    for (int64_t i = 0; i < run.forward; i++) {
      // The difference wraps modulo 256: new 3 minus old 250 is stored as 9, and 250 + 9 wraps
      // back to 3.
      diff[i] = static_cast<unsigned char>(new_bytes[i] - old_bytes[i]);
    }
    diff += run.forward;
    if (run.extra_count > 0) {
      memcpy(extra, new_data + run.extra_start, static_cast<size_t>(run.extra_count));
    }
    extra += run.extra_count;
  }
}

}  // namespace

int AssemblePatch(const unsigned char* old_data, int64_t old_size, const unsigned char* new_data,
                  int64_t new_size, const std::vector<std::span<const PatchRun>>& pieces,
                  int threads, std::vector<unsigned char>* patch) {
  std::vector<PieceStart> starts;
  PieceStart end;
  try {
    starts.reserve(pieces.size());
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  for (std::span<const PatchRun> piece : pieces) {
    // Stored before this piece is added, so it holds the totals of the earlier pieces. If the
    // first piece has runs with `forward` 10 and 5, the second starts at diff offset 15.
    starts.push_back(end);
    end.control += piece.size() * kUPSControlTripleSize;
    for (const PatchRun& run : piece) {
      end.diff += static_cast<uint64_t>(run.forward);
      end.extra += static_cast<uint64_t>(run.extra_count);
    }
  }
  const uint64_t control_size = end.control;
  const uint64_t diff_size = end.diff;
  const uint64_t extra_size = end.extra;
  if (control_size > UINT32_MAX) return kStatusBadData;

  UPSPatchHeader header;
  memcpy(header.magic, kUPSMagic, sizeof header.magic);
  header.source_size = static_cast<uint32_t>(old_size);
  header.dest_size = static_cast<uint32_t>(new_size);
  header.control_size = static_cast<uint32_t>(control_size);
  header.diff_size = static_cast<uint32_t>(diff_size);
  header.extra_size = static_cast<uint32_t>(extra_size);
  try {
    // The block pointers below point into this buffer, so it must not be resized after this.
    patch->resize(kUPSHeaderSize + control_size + diff_size + extra_size);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  unsigned char* control = patch->data() + kUPSHeaderSize;
  unsigned char* diff = control + control_size;
  unsigned char* extra = diff + diff_size;
  // The pieces fill disjoint parts of the blocks, so they are written on
  // several threads, beside the old file's checksum (task 0).
  ParallelTasks(threads, static_cast<int64_t>(pieces.size()) + 1, [&](int64_t task) {
    // Piece p is task p + 1, which is why the task count is one more than the number of pieces.
    if (task == 0) {
      header.source_crc32 = UPS_Crc32(old_data, static_cast<size_t>(old_size));
      return;
    }
    const size_t p = static_cast<size_t>(task - 1);
    WritePiece(old_data, new_data, pieces[p], control + starts[p].control, diff + starts[p].diff,
               extra + starts[p].extra);
  });
  // Must follow ParallelTasks, which returns only after its threads have joined, because task 0
  // sets source_crc32.
  UPS_EncodeHeader(&header, patch->data());
  return kStatusOk;
}
