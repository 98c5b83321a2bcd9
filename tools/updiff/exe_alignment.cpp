/*
 * Turns a patch's control block into runs that pair new-file bytes with old ones, and converts
 * between file offsets and loaded addresses. Chained, the lookups carry a new address to its
 * offset, through the runs to an old offset, and on to an old address; each returns false where
 * nothing covers the value.
 */
#include "exe_alignment.h"

#include <algorithm>

namespace {

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

std::vector<ExeAlignedRun> ExeAlignedRuns(const unsigned char* control, size_t control_size) {
  std::vector<ExeAlignedRun> runs;
  int64_t new_pos = 0;
  int64_t old_pos = 0;
  for (size_t at = 0; at + 12 <= control_size; at += 12) {
    const uint32_t diff_count = ReadBE32(control + at);
    const uint32_t extra_count = ReadBE32(control + at + 4);
    // Signed, since the old position may move backwards between runs.
    const int32_t seek = static_cast<int32_t>(ReadBE32(control + at + 8));
    if (diff_count > 0 && new_pos >= 0 && old_pos >= 0 && new_pos <= UINT32_MAX && old_pos <= UINT32_MAX) {
      runs.push_back({static_cast<uint32_t>(new_pos), static_cast<uint32_t>(old_pos), diff_count});
    }
    // Extra bytes have no old counterpart, so only the new position passes them: from 0 and 0,
    // counts 100 and 20 with seek -30 lead to new 120, old 70.
    new_pos += int64_t{diff_count} + extra_count;
    old_pos += int64_t{diff_count} + seek;
  }
  return runs;
}

bool ExeMapToOld(const std::vector<ExeAlignedRun>& runs, uint32_t offset, uint32_t* old_offset) {
  // Needs runs ascending by new_start; the last one starting at or before the offset is the only
  // candidate.
  auto it = std::upper_bound(runs.begin(), runs.end(), offset,
                             [](uint32_t value, const ExeAlignedRun& run) { return value < run.new_start; });
  if (it == runs.begin()) return false;
  --it;
  if (offset - it->new_start >= it->length) return false;
  *old_offset = it->old_start + (offset - it->new_start);
  return true;
}

std::vector<ExeRegion> ExeLoadSegments(const std::vector<ExeRegion>& regions) {
  std::vector<ExeRegion> segments;
  for (const ExeRegion& region : regions) {
    if (region.kind == kExeRegionLoad) segments.push_back(region);
  }
  return segments;
}

bool ExeAddressToOffset(const std::vector<ExeRegion>& segments, uint32_t address, uint32_t* offset) {
  for (const ExeRegion& segment : segments) {
    // An address below the segment wraps to a large value, so one comparison tests both ends.
    const uint32_t into = address - segment.vaddr;
    if (into < segment.size) {
      *offset = segment.offset + into;
      return true;
    }
  }
  return false;
}

bool ExeOffsetToAddress(const std::vector<ExeRegion>& segments, uint32_t offset, uint32_t* address) {
  for (const ExeRegion& segment : segments) {
    if (offset >= segment.offset && offset - segment.offset < segment.size) {
      *address = segment.vaddr + (offset - segment.offset);
      return true;
    }
  }
  return false;
}

