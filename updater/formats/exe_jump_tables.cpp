#include "exe_jump_tables.h"

#include <algorithm>

#include "exe_code_scan.h"
#include "usable_cores.h"

namespace {

constexpr uint32_t kMinEntries = 2;

bool InCode(const std::vector<ExeRegion>& regions, uint32_t address) {
  for (const ExeRegion& region : regions) {
    if (region.kind == kExeRegionCode && address - region.vaddr < region.size) return true;
  }
  return false;
}

}  // namespace

void ExeFindJumpTables(const unsigned char* data, const std::vector<ExeRegion>& regions,
                       const std::vector<ExeRegion>& data_sections, std::vector<ExeRegion>* tables,
                       std::vector<ExeReference>* code_refs) {
  std::vector<uint32_t> loaded;  // addresses that a lea loads
  std::vector<ExeLoadedAddress> found;
  for (const ExeRegion& region : regions) {
    if (region.kind != kExeRegionCode) continue;
    ExeScanCode(data + region.offset, region, UsableCores(kExeCodeScanThreads), code_refs, &found);
    for (const ExeLoadedAddress& lea : found) loaded.push_back(lea.address);
    found.clear();
  }
  std::sort(loaded.begin(), loaded.end());
  loaded.erase(std::unique(loaded.begin(), loaded.end()), loaded.end());

  for (size_t k = 0; k < loaded.size(); k++) {
    const uint32_t table = loaded[k];
    const ExeRegion* section = nullptr;
    for (const ExeRegion& candidate : data_sections) {
      if (table - candidate.vaddr < candidate.size) section = &candidate;
    }
    if (!section) continue;
    uint32_t limit = section->vaddr + section->size - table;
    if (k + 1 < loaded.size() && loaded[k + 1] - table < limit) limit = loaded[k + 1] - table;
    uint32_t entries = 0;
    const unsigned char* bytes = data + section->offset + (table - section->vaddr);
    while (limit - 4 * entries >= 4 && InCode(regions, table + ExeReadLE32(bytes + 4 * entries))) {
      entries++;
    }
    // A table inside a searched region (code segments decoded whole) is
    // left to that region.
    const uint32_t table_offset = section->offset + (table - section->vaddr);
    bool inside_region = false;
    for (const ExeRegion& region : regions) {
      inside_region |= table_offset < region.offset + region.size &&
                       region.offset < table_offset + 4 * entries;
    }
    if (entries >= kMinEntries && !inside_region) {
      tables->push_back({kExeRegionJumpTable, table_offset, 4 * entries, table});
    }
  }
}
