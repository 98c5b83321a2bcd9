/*
 * Turns a Go function table into a list of 32-bit fields that hold offsets, each with the base to
 * add to its value. Both searches first go through ReadTable, which checks the header and gives
 * the places of the inner tables, and they add nothing when it refuses. The pairs can be walked
 * from the header alone, but the records are reached through offsets stored in the pairs, so the
 * pairs must hold real values, not labels, before the records are searched.
 */
#include "exe_go.h"

#include <algorithm>

namespace {

constexpr uint32_t kMagic118 = 0xFFFFFFF0;  // Go 1.18 and 1.19
constexpr uint32_t kMagic120 = 0xFFFFFFF1;  // Go 1.20 and later
// The last header field read is the eight bytes at 64.
constexpr uint32_t kHeaderSize = 72;

uint64_t ReadLE64(const unsigned char* p) {
  return uint64_t{ExeReadLE32(p)} | uint64_t{ExeReadLE32(p + 4)} << 32;
}

struct GoTable {
  uint32_t functions;      // entries of the pair table, less its end entry
  uint32_t text;           // low half of the code's start address
  uint32_t names;          // offset of the name table in the region
  uint32_t pcs;            // offset of the PC tables
  uint32_t pairs;          // offset of the pair table
  uint32_t record_header;  // bytes of a record before its variable parts
};

bool ReadTable(const unsigned char* data, const ExeRegion& region, GoTable* table) {
  if (region.size < kHeaderSize) return false;
  const unsigned char* h = data + region.offset;
  const uint32_t magic = ExeReadLE32(h);
  if ((magic != kMagic118 && magic != kMagic120) || h[4] != 0 || h[5] != 0 || h[6] != 1 || h[7] != 8) {
    return false;
  }
  const uint64_t functions = ReadLE64(h + 8);
  const uint64_t names = ReadLE64(h + 32);
  const uint64_t pcs = ReadLE64(h + 56);
  const uint64_t pairs = ReadLE64(h + 64);
  // The first test keeps (functions + 1) * 8 from overflowing, and `pairs` is known to be within
  // the region before it is subtracted. In a region of 800 bytes at most 99 functions pass, whose
  // 100 entries fill it.
  if (functions >= region.size / 8 || names > region.size || pcs > region.size ||
      pairs > region.size || (functions + 1) * 8 > region.size - pairs) {
    return false;
  }
  table->functions = static_cast<uint32_t>(functions);
  table->text = static_cast<uint32_t>(ReadLE64(h + 24));
  table->names = static_cast<uint32_t>(names);
  table->pcs = static_cast<uint32_t>(pcs);
  table->pairs = static_cast<uint32_t>(pairs);
  // The last of these bytes is the data count that ExeFindGoRecordReferences reads.
  table->record_header = magic == kMagic120 ? 44 : 40;
  return true;
}

}  // namespace

void ExeFindGoTableReferences(const unsigned char* data, const ExeRegion& region,
                              std::vector<ExeReference>* refs) {
  GoTable table;
  if (!ReadTable(data, region, &table)) return;
  // Runs up to and including `functions` to take in the end entry, whose room ReadTable has
  // checked.
  for (uint32_t i = 0; i <= table.functions; i++) {
    const uint32_t at = region.offset + table.pairs + 8 * i;
    refs->push_back({at, table.text});
    refs->push_back({at + 4, region.vaddr + table.pairs});
  }
}

void ExeFindGoRecordReferences(const unsigned char* data, const ExeRegion& region,
                               std::vector<ExeReference>* refs) {
  GoTable table;
  if (!ReadTable(data, region, &table)) return;
  const unsigned char* start = data + region.offset;
  const uint32_t records_from = table.pairs + 8 * (table.functions + 1);
  std::vector<ExeReference> found;
  std::vector<uint32_t> record_starts;
  for (uint32_t i = 0; i < table.functions; i++) {
    const uint32_t record = table.pairs + ExeReadLE32(start + table.pairs + 8 * i + 4);
    if (record < records_from || record % 4 != 0 || region.size - record < table.record_header) {
      continue;
    }
    const uint32_t counts = ExeReadLE32(start + record + 28);
    const uint32_t data_count = start[record + table.record_header - 1];
    // Summed in 64 bits so that a huge count cannot wrap; 3 and 2 entries after a header of 44
    // bytes end 64 bytes past the record.
    const uint64_t end = uint64_t{record} + table.record_header + 4 * (uint64_t{counts} + data_count);
    if (end > region.size) continue;
    record_starts.push_back(record);
  }
  // The pairs need not name records in file order, but ExeFindSlots merges the result as a sorted
  // list.
  std::sort(record_starts.begin(), record_starts.end());
  uint64_t covered = 0;
  // A record named by two pairs comes up twice; the second lies below `covered` and is skipped.
  for (uint32_t record : record_starts) {
    const uint32_t counts = ExeReadLE32(start + record + 28);
    const uint32_t data_count = start[record + table.record_header - 1];
    const uint64_t end = uint64_t{record} + table.record_header + 4 * (uint64_t{counts} + data_count);
    if (record < covered) continue;  // overlapping records: the first one counts
    covered = end;
    const uint32_t at = region.offset + record;
    const uint32_t pcs = region.vaddr + table.pcs;
    refs->push_back({at, table.text});
    refs->push_back({at + 4, region.vaddr + table.names});
    for (uint32_t field : {16u, 20u, 24u}) refs->push_back({at + field, pcs});
    for (uint32_t k = 0; k < counts; k++) refs->push_back({at + table.record_header + 4 * k, pcs});
    for (uint32_t k = 0; k < data_count; k++) {
      refs->push_back({at + table.record_header + 4 * (counts + k), 0});
    }
  }
}
