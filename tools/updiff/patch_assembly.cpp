/*
 * Builds an uncompressed patch in one buffer: header, control triples, diff bytes, extra bytes. A
 * first pass over the runs adds up the block sizes, which fix where each block starts; a second
 * pass over the same runs fills the three blocks side by side. Pieces are joined in the order
 * given.
 */
#include "patch_assembly.h"

#include <cstring>
#include <new>

#include "status.h"
#include "ups.h"

int AssemblePatch(const unsigned char* old_data, int64_t old_size, const unsigned char* new_data,
                  int64_t new_size, const std::vector<std::span<const PatchRun>>& pieces,
                  std::vector<unsigned char>* patch) {
  // Two runs with forward 10 and 5 and extra_count 3 and 0 give 2 triples, 15 diff bytes and 3
  // extra bytes.
  uint64_t triples = 0;
  uint64_t diff_size = 0;
  uint64_t extra_size = 0;
  for (std::span<const PatchRun> piece : pieces) {
    triples += piece.size();
    for (const PatchRun& run : piece) {
      diff_size += static_cast<uint64_t>(run.forward);
      extra_size += static_cast<uint64_t>(run.extra_count);
    }
  }
  const uint64_t control_size = triples * kUPSControlTripleSize;
  // The header holds this size in 32 bits; a larger one would lose its high bits in the cast
  // below.
  if (control_size > UINT32_MAX) return kStatusBadData;

  UPSPatchHeader header;
  memcpy(header.magic, kUPSMagic, sizeof header.magic);
  header.source_size = static_cast<uint32_t>(old_size);
  header.source_crc32 = UPS_Crc32(old_data, static_cast<size_t>(old_size));
  header.dest_size = static_cast<uint32_t>(new_size);
  header.control_size = static_cast<uint32_t>(control_size);
  header.diff_size = static_cast<uint32_t>(diff_size);
  header.extra_size = static_cast<uint32_t>(extra_size);
  try {
    patch->resize(kUPSHeaderSize + control_size + diff_size + extra_size);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  unsigned char* control = patch->data();
  UPS_EncodeHeader(&header, control);
  control += kUPSHeaderSize;
  unsigned char* diff = control + control_size;
  unsigned char* extra = diff + diff_size;
  for (std::span<const PatchRun> piece : pieces) {
    for (const PatchRun& run : piece) {
      UPS_EncodeControl(static_cast<uint32_t>(run.forward), static_cast<uint32_t>(run.extra_count),
                        static_cast<int32_t>(run.seek), control);
      control += kUPSControlTripleSize;
      const unsigned char* new_bytes = new_data + run.diff_new;
      const unsigned char* old_bytes = old_data + run.diff_old;
      for (int64_t i = 0; i < run.forward; i++) {
        // The difference wraps modulo 256: new 3 minus old 250 is stored as 9, and 250 plus 9
        // wraps back to 3.
        diff[i] = static_cast<unsigned char>(new_bytes[i] - old_bytes[i]);
      }
      diff += run.forward;
      if (run.extra_count > 0) {
        memcpy(extra, new_data + run.extra_start, static_cast<size_t>(run.extra_count));
      }
      extra += run.extra_count;
    }
  }
  return kStatusOk;
}
