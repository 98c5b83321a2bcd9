/*
 * Recomputes the diff and extra bytes of a patch in place by walking its control triples twice
 * with the same cursor arithmetic, first to check every range and then to write; the header and
 * control block are only read.
 */
#include "patch_rewrite.h"

#include <cstdint>

#include "status.h"
#include "ups.h"

namespace {

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

bool RewritePatchBlocks(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
                        size_t new_size, std::vector<unsigned char>* patch) {
  if (patch->size() < kUPSHeaderSize) return false;
  UPSPatchHeader header;
  UPS_DecodeHeader(patch->data(), &header);
  // The header's sizes place the block pointers below, so they have to agree with the buffer's
  // real length first.
  if (UPS_CheckHeader(&header) != kStatusOk || UPS_PatchSize(&header) != patch->size() ||
      header.source_size != old_size || header.dest_size != new_size) {
    return false;
  }
  const unsigned char* control = patch->data() + kUPSHeaderSize;
  // First a check that every run stays inside both files and the blocks,
  // so that nothing is written unless all of it can be.
  for (int write = 0; write < 2; write++) {
    unsigned char* diff = patch->data() + kUPSHeaderSize + header.control_size;
    unsigned char* extra = diff + header.diff_size;
    uint64_t diff_at = 0;
    uint64_t extra_at = 0;
    int64_t new_pos = 0;
    int64_t old_pos = 0;
    for (size_t at = 0; at + 12 <= header.control_size; at += 12) {
      const uint32_t diff_count = ReadBE32(control + at);
      const uint32_t extra_count = ReadBE32(control + at + 4);
      const int32_t seek = static_cast<int32_t>(ReadBE32(control + at + 8));
      if (write == 0) {
        // The sums are 64-bit, so 32-bit counts cannot wrap past a limit. An old position outside
        // the file is accepted while a run has no diff bytes, since nothing is read there.
        if ((diff_count > 0 && (old_pos < 0 || static_cast<uint64_t>(old_pos) + diff_count > old_size)) ||
            static_cast<uint64_t>(new_pos) + diff_count + extra_count > new_size ||
            diff_at + diff_count > header.diff_size || extra_at + extra_count > header.extra_size) {
          return false;
        }
      } else {
        for (uint32_t k = 0; k < diff_count; k++) {
          // The difference wraps modulo 256: new 3 minus old 5 is stored as 254.
          diff[diff_at + k] = static_cast<unsigned char>(new_data[new_pos + k] - old_data[old_pos + k]);
        }
        for (uint32_t k = 0; k < extra_count; k++) extra[extra_at + k] = new_data[new_pos + diff_count + k];
      }
      diff_at += diff_count;
      extra_at += extra_count;
      new_pos += int64_t{diff_count} + extra_count;
      // Extra bytes do not advance the old position: counts 10 and 4 with seek -3 move new by 14,
      // old by 7.
      old_pos += int64_t{diff_count} + seek;
    }
    // Both blocks must be used up exactly, or bytes after the last run would keep stale contents.
    if (write == 0 && (diff_at != header.diff_size || extra_at != header.extra_size)) return false;
  }
  return true;
}
