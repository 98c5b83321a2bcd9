/*
 * Reads a 64-bit x86-64 ELF file as a list of typed regions, finds the 32-bit fields in them that
 * stand for addresses, and swaps those fields for labels (ranks in a sorted list of targets) and
 * back. Labelling gathers the references found in the regions and the slots that relocations point
 * at, then rewrites them together. Undoing it takes two steps in a fixed order, because the slots
 * can be located only once the relocation entries and Go pairs hold real values again. The first
 * search therefore runs on labelled bytes and must find the same fields there as before labelling.
 */
#include "exe_image.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "exe_code_scan.h"
#include "exe_go.h"
#include "exe_jump_tables.h"
#include "exe_parallel.h"
#include "exe_unwind.h"
#include "usable_cores.h"

namespace {

constexpr uint16_t kMachineX86_64 = 62;
constexpr uint32_t kSectionProgBits = 1;
constexpr uint32_t kSectionRela = 4;
constexpr uint32_t kSectionSymbols = 2;
constexpr uint32_t kSectionDynamicSymbols = 11;
constexpr size_t kSymbolSize = 24;
constexpr uint32_t kRelocJumpSlot = 7;
constexpr uint16_t kFixedAddressExecutable = 2;  // ET_EXEC
constexpr uint64_t kSectionAlloc = 0x2;
constexpr uint64_t kSectionExec = 0x4;
constexpr uint32_t kSegmentLoad = 1;
constexpr uint32_t kSegmentExec = 0x1;
constexpr size_t kRelaEntrySize = 24;
constexpr uint32_t kRelocRelative = 8;
constexpr uint32_t kRelocIRelative = 37;

uint16_t ReadLE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint64_t ReadLE64(const unsigned char* p) {
  return uint64_t{ExeReadLE32(p)} | uint64_t{ExeReadLE32(p + 4)} << 32;
}

// True when [offset, offset + length) lies inside `size` bytes.
bool Inside(uint64_t offset, uint64_t length, size_t size) {
  // Compares by subtraction because offset + length could wrap around in 64 bits.
  return offset <= size && length <= size - offset;
}

// The table of `count` entries of `entry_size` bytes at `offset`, when it
// lies in the file and entries are at least `min_entry` bytes.
bool TableInside(uint64_t offset, uint64_t count, uint64_t entry_size, uint64_t min_entry,
                 size_t size) {
  // The callers pass entry sizes read from 16-bit fields, so with this limit on the count the
  // product below cannot overflow.
  if (entry_size < min_entry || count > 0xFFFF) return false;
  return Inside(offset, count * entry_size, size);
}

}  // namespace

// Put together byte by byte, so `p` needs no alignment and the byte order of the host does not
// matter.
uint32_t ExeReadLE32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void ExeWriteLE32(uint32_t value, unsigned char* p) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

namespace {

// ExeReadElf, with the references of the code regions in `*code_refs` when
// it is not null.
bool ReadElf(const unsigned char* data, size_t size, std::vector<ExeRegion>* regions,
             std::vector<ExeReference>* code_refs) {
  // Cleared first, so the list is empty whenever this returns false.
  regions->clear();
  if (size < 64 || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F') return false;
  if (data[4] != 2 || data[5] != 1) return false;  // 64-bit, little-endian
  if (ReadLE16(data + 18) != kMachineX86_64) return false;
  const uint64_t program_offset = ReadLE64(data + 0x20);
  const uint64_t section_offset = ReadLE64(data + 0x28);
  const uint16_t program_entry = ReadLE16(data + 0x36);
  const uint16_t program_count = ReadLE16(data + 0x38);
  const uint16_t section_entry = ReadLE16(data + 0x3A);
  const uint16_t section_count = ReadLE16(data + 0x3C);
  const uint16_t names_index = ReadLE16(data + 0x3E);
  const bool fixed_address = ReadLE16(data + 16) == kFixedAddressExecutable;
  // The minimum entry sizes, 56 here and 64 for sections, cover the fixed offsets read from an
  // entry below. Larger entries are accepted, since the loops step by the size the file gives. A
  // count of zero is valid and skips the check.
  if (program_count > 0 && !TableInside(program_offset, program_count, program_entry, 56, size)) {
    return false;
  }
  if (section_count > 0 && !TableInside(section_offset, section_count, section_entry, 64, size)) {
    return false;
  }

  std::vector<ExeRegion> found;
  std::vector<ExeRegion> code_segments;
  std::vector<ExeRegion> segments;
  std::vector<ExeRegion> data_sections;  // where jump tables may be
  uint64_t loaded_end = 0;                // end of the highest loaded segment in memory
  try {
    for (uint16_t k = 0; k < program_count; k++) {
      const unsigned char* p = data + program_offset + uint64_t{k} * program_entry;
      if (ExeReadLE32(p) != kSegmentLoad) continue;
      const uint64_t offset = ReadLE64(p + 8);
      const uint64_t vaddr = ReadLE64(p + 16);
      const uint64_t file_size = ReadLE64(p + 32);
      const uint64_t memory_size = ReadLE64(p + 40);
      if (!Inside(offset, file_size, size) || file_size == 0) continue;
      // The memory size can exceed the file size, for data that starts out zeroed, and pointers to
      // that part count as loaded addresses too.
      loaded_end = std::max(loaded_end, vaddr + std::max(file_size, memory_size));
      segments.push_back({kExeRegionLoad, static_cast<uint32_t>(offset),
                          static_cast<uint32_t>(file_size), static_cast<uint32_t>(vaddr)});
      if (ExeReadLE32(p + 4) & kSegmentExec) {
        code_segments.push_back({kExeRegionCode, static_cast<uint32_t>(offset),
                                 static_cast<uint32_t>(file_size), static_cast<uint32_t>(vaddr)});
      }
    }
    // The section names, when their table lies in the file.
    const unsigned char* names = nullptr;
    uint64_t names_size = 0;
    // Also false when there are no sections, so `names` then stays null and no section matches by
    // name.
    if (names_index < section_count) {
      const unsigned char* s = data + section_offset + uint64_t{names_index} * section_entry;
      const uint64_t offset = ReadLE64(s + 24);
      names_size = ReadLE64(s + 32);
      if (Inside(offset, names_size, size)) names = data + offset;
    }
    // Compares the terminating zero as well, so ".eh_frame" does not match a section called
    // ".eh_frame_hdr". The size test leaves room for it: a name of 9 characters needs 10 bytes
    // left in the table.
    auto named = [&](const unsigned char* s, const char* wanted) {
      const uint32_t at = ExeReadLE32(s);
      const size_t length = strlen(wanted);
      return names && at < names_size && names_size - at > length &&
             memcmp(names + at, wanted, length + 1) == 0;
    };
    bool code_section = false;
    for (uint16_t k = 0; k < section_count; k++) {
      const unsigned char* s = data + section_offset + uint64_t{k} * section_entry;
      const uint32_t type = ExeReadLE32(s + 4);
      const uint64_t flags = ReadLE64(s + 8);
      const uint64_t vaddr = ReadLE64(s + 16);
      const uint64_t offset = ReadLE64(s + 24);
      uint64_t length = ReadLE64(s + 32);
      const uint64_t entry_size = ReadLE64(s + 56);
      if (length == 0 || !Inside(offset, length, size)) continue;
      // Tested before the alloc flag, because the full symbol table is normally not loaded and
      // would be skipped there. A partial entry at the end is cut off: 100 bytes become 96.
      if ((type == kSectionSymbols || type == kSectionDynamicSymbols) && entry_size == kSymbolSize &&
          length >= kSymbolSize) {
        found.push_back({kExeRegionSymbols, static_cast<uint32_t>(offset),
                         static_cast<uint32_t>(length - length % kSymbolSize),
                         static_cast<uint32_t>(vaddr)});
        continue;
      }
      if (!(flags & kSectionAlloc)) continue;
      if (type == kSectionProgBits && (flags & kSectionExec)) {
        found.push_back({kExeRegionCode, static_cast<uint32_t>(offset),
                         static_cast<uint32_t>(length), static_cast<uint32_t>(vaddr)});
        code_section = true;
      } else if (type == kSectionProgBits && named(s, ".gopclntab")) {
        found.push_back({kExeRegionGoFunctions, static_cast<uint32_t>(offset),
                         static_cast<uint32_t>(length), static_cast<uint32_t>(vaddr)});
      } else if (type == kSectionProgBits && (named(s, ".eh_frame_hdr") || named(s, ".eh_frame"))) {
        found.push_back({named(s, ".eh_frame") ? kExeRegionEhFrame : kExeRegionEhFrameHdr,
                         static_cast<uint32_t>(offset), static_cast<uint32_t>(length),
                         static_cast<uint32_t>(vaddr)});
      } else if (type == kSectionProgBits) {
        // Held back from `found`: these sections are only places to look for jump tables and, in a
        // fixed-address program, for pointers.
        data_sections.push_back({kExeRegionJumpTable, static_cast<uint32_t>(offset),
                                 static_cast<uint32_t>(length), static_cast<uint32_t>(vaddr)});
      } else if (type == kSectionRela && entry_size == kRelaEntrySize) {
        length -= length % kRelaEntrySize;
        if (length == 0) continue;
        found.push_back({kExeRegionRela, static_cast<uint32_t>(offset),
                         static_cast<uint32_t>(length), static_cast<uint32_t>(vaddr)});
      }
    }
    // Without section headers, the executable segments are decoded whole.
    if (!code_section) found.insert(found.end(), code_segments.begin(), code_segments.end());
    // Leaves the regions sorted by offset and apart from each other. The sort is stable, so of two
    // that start together the one added first stays. With [100, 150), [120, 130) and [150, 170),
    // the second is dropped and the third stays, as it starts just where the first ends.
    auto sort_and_drop_overlaps = [](std::vector<ExeRegion>* list) {
      std::stable_sort(list->begin(), list->end(),
                       [](const ExeRegion& a, const ExeRegion& b) { return a.offset < b.offset; });
      uint64_t end = 0;
      size_t kept = 0;
      for (const ExeRegion& region : *list) {
        if (region.offset < end) continue;  // overlapping: the first one counts
        (*list)[kept++] = region;
        end = uint64_t{region.offset} + region.size;
      }
      list->resize(kept);
    };
    // Done before the jump table search, which is thus given regions in order and apart, and again
    // below, once more regions have been added.
    sort_and_drop_overlaps(&found);
    std::vector<ExeRegion> tables;
    ExeFindJumpTables(data, found, data_sections, &tables, code_refs);
    found.insert(found.end(), tables.begin(), tables.end());
    // Only a program with a fixed load address has final absolute pointers in its data. These
    // regions carry the end of the loaded memory in place of their own address; ExeFindReferences
    // uses it as the upper limit for a pointer. It has to fit in 32 bits.
    if (fixed_address && loaded_end <= UINT32_MAX) {
      for (const ExeRegion& section : data_sections) {
        found.push_back({kExeRegionPointers, section.offset, section.size, static_cast<uint32_t>(loaded_end)});
      }
    }
    sort_and_drop_overlaps(&found);
    *regions = found;
    if (regions->empty()) return false;
    // The load segments cover the same bytes as other regions, so they are added after the
    // overlaps are dropped. They serve to map addresses to file offsets and to give the lowest
    // loaded address.
    regions->insert(regions->end(), segments.begin(), segments.end());
  } catch (const std::bad_alloc&) {
    regions->clear();
    return false;
  }
  return true;
}

// Merges the sorted `more` into the sorted `*refs`.
void MergeReferences(std::vector<ExeReference>* refs, const std::vector<ExeReference>& more) {
  // Both lists must be sorted by field already. For equal fields the entries that were in `*refs`
  // come first. The insertion may throw std::bad_alloc, which the callers catch.
  const size_t middle = refs->size();
  refs->insert(refs->end(), more.begin(), more.end());
  std::inplace_merge(refs->begin(), refs->begin() + static_cast<std::ptrdiff_t>(middle), refs->end(),
                     [](const ExeReference& a, const ExeReference& b) { return a.field < b.field; });
}

}  // namespace

bool ExeReadElf(const unsigned char* data, size_t size, std::vector<ExeRegion>* regions) {
  return ReadElf(data, size, regions, nullptr);
}

bool ExeAnalyzeFile(const unsigned char* data, size_t size, std::vector<ExeRegion>* regions,
                    std::vector<ExeReference>* refs) {
  refs->clear();
  try {
    if (!ReadElf(data, size, regions, refs)) return false;
    // The code references came with the regions; the rest are found now.
    std::vector<ExeRegion> others;
    // The load segments stay in `others`, because ExeFindReferences takes the lowest loaded
    // address from them; without it no pointer would be found.
    for (const ExeRegion& region : *regions) {
      if (region.kind != kExeRegionCode) others.push_back(region);
    }
    std::vector<ExeReference> more;
    if (!ExeFindReferences(data, size, others, &more)) return false;
    MergeReferences(refs, more);
    // Gets the full list, code included, so that no slot is placed over a code region. It clears
    // `more` before filling it.
    if (!ExeFindSlots(data, size, *regions, &more)) return false;
    MergeReferences(refs, more);
  } catch (const std::bad_alloc&) {
    refs->clear();
    return false;
  }
  return true;
}

// Checks a region list against a file size before it is used for searching: regions other than
// load segments must be in order, apart and inside the file.
bool ExeRegionsValid(const std::vector<ExeRegion>& regions, size_t file_size) {
  uint64_t end = 0;
  for (const ExeRegion& region : regions) {
    if (region.kind > kExeRegionPointers || !Inside(region.offset, region.size, file_size)) return false;
    if (region.kind == kExeRegionLoad) continue;
    if (region.offset < end) return false;
    // The searches step through these tables an entry at a time and test only where an entry
    // starts, so a partial last entry would be read past the region's end.
    if (region.kind == kExeRegionRela && region.size % kRelaEntrySize != 0) return false;
    if (region.kind == kExeRegionJumpTable && region.size % 4 != 0) return false;
    if (region.kind == kExeRegionSymbols && region.size % kSymbolSize != 0) return false;
    end = uint64_t{region.offset} + region.size;
  }
  return true;
}

bool ExeFindReferences(const unsigned char* data, size_t size,
                       const std::vector<ExeRegion>& regions, std::vector<ExeReference>* refs) {
  (void)size;
  refs->clear();
  // Stays at the maximum when there is no load segment, and then no value can pass both limits of
  // the pointer test.
  uint32_t lowest_loaded = UINT32_MAX;
  for (const ExeRegion& region : regions) {
    if (region.kind == kExeRegionLoad) lowest_loaded = std::min(lowest_loaded, region.vaddr);
  }
  try {
    for (const ExeRegion& region : regions) {
      const unsigned char* start = data + region.offset;
      if (region.kind == kExeRegionLoad) continue;
      if (region.kind == kExeRegionPointers) {
        // Starts at the first file offset that is a multiple of 8: a region at 0x1005 starts with
        // at = 3, which is 0x1008. The size test comes first because region.size - 8 would wrap
        // for a smaller region.
        for (uint32_t at = (8 - region.offset % 8) % 8; region.size >= 8 && at <= region.size - 8; at += 8) {
          const uint32_t low = ExeReadLE32(start + at);
          if (ExeReadLE32(start + at + 4) == 0 && low >= lowest_loaded && low < region.vaddr) {
            // The base is 0, as the value is the address itself. The bias is added to the label
            // when it is stored, so label 5 with a lowest address of 0x400000 becomes 0x400005.
            // That still meets the lower limit above when the labelled file is searched, where a
            // bare 5 would be passed over.
            refs->push_back({region.offset + at, 0, lowest_loaded});
          }
        }
        continue;
      }
      if (region.kind == kExeRegionEhFrameHdr) {
        ExeFindEhFrameHdrReferences(start, region, refs);
        continue;
      }
      if (region.kind == kExeRegionGoFunctions) {
        // Takes the whole file, unlike the calls that take `start`, because it adds the region's
        // offset itself.
        ExeFindGoTableReferences(data, region, refs);
        continue;
      }
      if (region.kind == kExeRegionSymbols) {
        // Defined symbols (a section index that is neither undefined nor special).
        for (uint32_t at = 0; at < region.size; at += kSymbolSize) {
          const uint16_t section = ReadLE16(start + at + 6);
          // The symbol's value is 8 bytes into its entry. The section index tested here is never
          // labelled, so the same symbols are chosen in a labelled file.
          if (section != 0 && section < 0xFF00) refs->push_back({region.offset + at + 8, 0});
        }
        continue;
      }
      if (region.kind == kExeRegionJumpTable) {
        // Each entry is relative to the start of its table: in a table at 0x2000, an entry of
        // 0xFFFFFF00 leads to 0x1F00, as the sum wraps at 32 bits.
        for (uint32_t at = 0; at < region.size; at += 4) refs->push_back({region.offset + at, region.vaddr});
        continue;
      }
      if (region.kind == kExeRegionEhFrame) {
        ExeFindEhFrameReferences(start, region, refs);
        continue;
      }
      if (region.kind == kExeRegionRela) {
        for (uint32_t at = 0; at < region.size; at += kRelaEntrySize) {
          // The place to relocate is always an address. The addend, 16 bytes in, is taken only for
          // the two types where it is an address in its own right. The type is not labelled, so
          // the choice comes out the same in a labelled file.
          refs->push_back({region.offset + at, 0});
          const uint32_t type = ExeReadLE32(start + at + 8);
          if (type == kRelocRelative || type == kRelocIRelative) {
            refs->push_back({region.offset + at + 16, 0});
          }
        }
        continue;
      }
      // What is left is decoded as code.
      ExeFindCodeReferences(start, region, UsableCores(kExeCodeScanThreads), refs);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Finds the 8-byte places in the file that relative and jump slot relocations refer to, then adds
// the Go records. The relocation entries and Go pairs must hold real values, not labels. The
// result is sorted by field, and it returns false only when memory runs out.
bool ExeFindSlots(const unsigned char* data, size_t size, const std::vector<ExeRegion>& regions,
                  std::vector<ExeReference>* slots) {
  slots->clear();
  // Searched regions, sorted by offset, which no slot may touch.
  std::vector<ExeRegion> searched;
  std::vector<ExeRegion> segments;
  try {
    for (const ExeRegion& region : regions) {
      (region.kind == kExeRegionLoad ? segments : searched).push_back(region);
    }
    for (const ExeRegion& region : regions) {
      if (region.kind != kExeRegionRela) continue;
      for (uint32_t at = 0; at < region.size; at += kRelaEntrySize) {
        const unsigned char* entry = data + region.offset + at;
        const uint32_t type = ExeReadLE32(entry + 8);
        if (type != kRelocRelative && type != kRelocJumpSlot) continue;
        const uint64_t address = ReadLE64(entry);
        for (const ExeRegion& segment : segments) {
          // Wraps when the address is below the segment, which the test below rules out before
          // `into` is used. All 8 bytes must be in the file part of the segment, so places in
          // zeroed memory are left out. Address 0x5010 in a segment at 0x5000 with file offset
          // 0x3000 gives 0x3010.
          const uint64_t into = address - segment.vaddr;
          if ((address >> 32) != 0 || address < segment.vaddr || into > segment.size ||
              segment.size - into < 8) {
            continue;
          }
          slots->push_back({static_cast<uint32_t>(segment.offset + into), 0});
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Relocation entries need not be in address order, and the pass below relies on ascending slots.
  std::sort(slots->begin(), slots->end(),
            [](const ExeReference& a, const ExeReference& b) { return a.field < b.field; });
  // Keep slots that overlap neither the one kept before them nor a searched region.
  size_t kept = 0;
  uint64_t end = 0;
  size_t next_region = 0;
  for (const ExeReference& slot : *slots) {
    // Also removes duplicates: of slots at 100, 104 and 108, the one at 104 is dropped and 108 is
    // kept.
    if (slot.field < end || uint64_t{slot.field} + 8 > size) continue;
    // Slots and searched regions both ascend, so a region that ends before this slot cannot touch
    // a later one and is not looked at again.
    while (next_region < searched.size() &&
           uint64_t{searched[next_region].offset} + searched[next_region].size <= slot.field) {
      next_region++;
    }
    if (next_region < searched.size() && searched[next_region].offset < uint64_t{slot.field} + 8) {
      continue;
    }
    (*slots)[kept++] = slot;
    end = uint64_t{slot.field} + 8;
  }
  slots->resize(kept);
  try {
    std::vector<ExeReference> records;
    // Added after the filter, because the records lie inside a searched region and would be
    // dropped by it.
    for (const ExeRegion& region : searched) {
      if (region.kind == kExeRegionGoFunctions) ExeFindGoRecordReferences(data, region, &records);
    }
    if (!records.empty()) MergeReferences(slots, records);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Only for a file that is not labelled, since the slots are looked up through the relocation
// entries as they stand. ExeUnlabelFile has to run the two searches apart.
bool ExeFindAllReferences(const unsigned char* data, size_t size,
                          const std::vector<ExeRegion>& regions, std::vector<ExeReference>* refs) {
  std::vector<ExeReference> slots;
  if (!ExeFindReferences(data, size, regions, refs) || !ExeFindSlots(data, size, regions, &slots)) {
    return false;
  }
  try {
    MergeReferences(refs, slots);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool ExeUnlabelFile(unsigned char* data, size_t size, const std::vector<ExeRegion>& regions,
                    const std::vector<uint32_t>& addresses, bool* no_memory, int threads) {
  *no_memory = false;
  // Both searches fail only for lack of memory, so false with `*no_memory` unset means that a
  // label was out of range. The data may be partly rewritten by then.
  std::vector<ExeReference> refs;
  if (!ExeFindReferences(data, size, regions, &refs)) {
    *no_memory = true;
    return false;
  }
  if (!ExeUnlabelOnThreads(data, refs, addresses, threads)) return false;
  // Must follow the first unlabelling: until then the relocation entries and the Go pairs hold
  // labels, which would lead to the wrong places.
  if (!ExeFindSlots(data, size, regions, &refs)) {
    *no_memory = true;
    return false;
  }
  return ExeUnlabelOnThreads(data, refs, addresses, threads);
}

uint32_t ExeReferenceTarget(const unsigned char* data, const ExeReference& ref) {
  // Wraps at 32 bits, so negative displacements work: base 0x1000 and value 0xFFFFFFF0 give 0xFF0.
  return ref.base + ExeReadLE32(data + ref.field);
}

bool ExeDistinctTargets(const unsigned char* data, const std::vector<ExeReference>& refs,
                        std::vector<uint32_t>* targets) {
  try {
    targets->resize(refs.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < refs.size(); i++) (*targets)[i] = ExeReferenceTarget(data, refs[i]);
  // Sorting brings equal targets together for std::unique, so targets 30, 10, 30 become 10, 30. A
  // target's place here is the same as the label that ExeLabelInPlace gives it.
  std::sort(targets->begin(), targets->end());
  targets->erase(std::unique(targets->begin(), targets->end()), targets->end());
  return true;
}

namespace {

// Below this many references a share is not worth a thread.
constexpr size_t kMinReferenceShare = size_t{1} << 16;

// Whether each reference starts past the 4-byte field of the one before it,
// so that shares of them touch bytes of their own.
bool InOrderApart(const std::vector<ExeReference>& refs, size_t shares) {
  std::atomic<bool> apart{true};
  ExeRunShares(shares, refs.size(), [&](size_t, size_t begin, size_t end) {
    // Each share also looks back at the reference just before its start, so pairs that straddle
    // two shares are checked. The very first reference has none before it.
    for (size_t i = std::max<size_t>(begin, 1); i < end; i++) {
      if (refs[i].field < uint64_t{refs[i - 1].field} + 4) {
        apart = false;
        return;
      }
    }
  });
  return apart;
}

// A stable sort of `*keys` by their high 32 bits, a byte at a time; each
// pass counts and places a share of the keys a thread (the counts of the
// shares before it say where its keys go), so the order is that of one
// thread.
void SortByHigh32(std::unique_ptr<uint64_t[]>* keys, std::unique_ptr<uint64_t[]>* spare, size_t count,
                  std::vector<std::array<size_t, 256>>& counts) {
  // The counting and the placing passes must split the keys alike, as counts[share] describes one
  // share's range in both.
  const size_t shares = counts.size();
  for (int shift = 32; shift < 64; shift += 8) {
    const uint64_t* from = keys->get();
    uint64_t* to = spare->get();
    ExeRunShares(shares, count, [&](size_t share, size_t begin, size_t end) {
      counts[share].fill(0);
      for (size_t i = begin; i < end; i++) counts[share][(from[i] >> shift) & 0xFF]++;
    });
    // Turns counts into start positions, by digit and then by share. If two shares hold 3 and 2
    // keys with digit 0, and 1 and 4 with digit 1, they start at 0 and 3 for digit 0, and at 5 and
    // 6 for digit 1. No two threads then write to the same position.
    size_t next = 0;
    for (int digit = 0; digit < 256; digit++) {
      for (size_t share = 0; share < shares; share++) {
        const size_t digit_count = counts[share][digit];
        counts[share][digit] = next;
        next += digit_count;
      }
    }
    ExeRunShares(shares, count, [&](size_t share, size_t begin, size_t end) {
      std::array<size_t, 256>& at = counts[share];
      for (size_t i = begin; i < end; i++) to[at[(from[i] >> shift) & 0xFF]++] = from[i];
    });
    // Each pass ends with this swap, so the newest order is in `*keys` both for the next pass and
    // for the caller.
    keys->swap(*spare);
  }
}

}  // namespace

// Replaces the fields by labels and fills `*targets` with the distinct addresses in ascending
// order, indexed by label. The data is first written after the last allocation, so a false return
// leaves it as it was. An index has 32 bits in a key, so there must be fewer than 2^32 references.
bool ExeLabelInPlace(unsigned char* data, const std::vector<ExeReference>& refs,
                     std::vector<uint32_t>* targets, int threads) {
  targets->clear();
  const size_t shares = ExeShareCount(threads, refs.size(), kMinReferenceShare);
  // Keys: target << 32 | reference index, sorted by target. Not zeroed:
  // each thread takes the page faults of its own share.
  const size_t count = refs.size();
  std::unique_ptr<uint64_t[]> keys(new (std::nothrow) uint64_t[count]);
  std::unique_ptr<uint64_t[]> spare(new (std::nothrow) uint64_t[count]);
  if (!keys || !spare) return false;
  std::vector<size_t> distinct_before;
  std::vector<std::array<size_t, 256>> counts;
  std::vector<char> first_starts;
  try {
    distinct_before.resize(shares + 1);
    counts.resize(shares);
    first_starts.resize(shares);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ExeRunShares(shares, count, [&](size_t, size_t begin, size_t end) {
    // All targets are read before any field is written, so overlapping fields still give their
    // original values.
    for (size_t i = begin; i < end; i++) keys[i] = uint64_t{ExeReferenceTarget(data, refs[i])} << 32 | i;
  });
  SortByHigh32(&keys, &spare, count, counts);
  // Let go before `*targets` is allocated, to hold less memory at once.
  spare.reset();
  // A key whose target differs from the one before it starts a label.
  auto starts_label = [&](size_t k) { return k == 0 || (keys[k] >> 32) != (keys[k - 1] >> 32); };
  ExeRunShares(shares, count, [&](size_t share, size_t begin, size_t end) {
    size_t starts = 0;
    for (size_t k = begin; k < end; k++) starts += starts_label(k);
    distinct_before[share + 1] = starts;
    // Noted now, because in the relabelling pass the key before this share may already hold a
    // label instead of a target.
    first_starts[share] = begin < end && starts_label(begin);
  });
  // Running sums give the number of labels begun before each share: shares that start 3, 0 and 2
  // labels give 0, 3, 3, 5. The last sum is the size of the target list.
  for (size_t share = 0; share < shares; share++) distinct_before[share + 1] += distinct_before[share];
  try {
    targets->resize(distinct_before[shares]);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ExeRunShares(shares, count, [&](size_t share, size_t begin, size_t end) {
    if (begin == end) return;
    // The label of the key before this share's first (the keys before it
    // are being relabelled by another thread: its label is known instead).
    size_t label = distinct_before[share] - 1;
    // For the first share `label` has wrapped below zero here; key 0 always starts a label, so the
    // increment below brings it to 0.
    uint32_t last = static_cast<uint32_t>(keys[begin] >> 32);
    if (first_starts[share]) (*targets)[++label] = last;
    keys[begin] = uint64_t{label} << 32 | (keys[begin] & 0xFFFFFFFF);
    for (size_t k = begin + 1; k < end; k++) {
      const uint32_t target = static_cast<uint32_t>(keys[k] >> 32);
      if (target != last) (*targets)[++label] = target;
      // The target is remembered here because the key it came from is about to hold a label.
      last = target;
      keys[k] = uint64_t{label} << 32 | (keys[k] & 0xFFFFFFFF);
    }
  });
  // The fields are written in target order; where they may overlap, the
  // last written wins, so then one thread writes them all.
  const size_t write_shares = shares > 1 && InOrderApart(refs, shares) ? shares : 1;
  ExeRunShares(write_shares, count, [&](size_t, size_t begin, size_t end) {
    for (size_t k = begin; k < end; k++) {
      const ExeReference& ref = refs[keys[k] & 0xFFFFFFFF];
      // The index in the key's low half leads back to the reference. Its base is not stored in the
      // data, so undoing this needs the same references again.
      ExeWriteLE32(static_cast<uint32_t>(keys[k] >> 32) + ref.bias, data + ref.field);
    }
  });
  return true;
}

namespace {

// ExeUnlabel of refs[begin, end).
bool UnlabelRange(unsigned char* data, const std::vector<ExeReference>& refs, size_t begin, size_t end,
                  const std::vector<uint32_t>& addresses) {
  for (size_t i = begin; i < end; i++) {
    const ExeReference& ref = refs[i];
    // Takes off the bias that ExeLabelInPlace added. The label comes from the data, so it is
    // checked before it is used as an index; fields handled before a bad one stay rewritten.
    const uint32_t label = ExeReadLE32(data + ref.field) - ref.bias;
    if (label >= addresses.size()) return false;
    // The inverse of ExeReferenceTarget, also modulo 2^32: address 0x1F00 with base 0x2000 is
    // stored as 0xFFFFFF00.
    ExeWriteLE32(addresses[label] - ref.base, data + ref.field);
  }
  return true;
}

}  // namespace

bool ExeUnlabel(unsigned char* data, const std::vector<ExeReference>& refs,
                const std::vector<uint32_t>& addresses) {
  return UnlabelRange(data, refs, 0, refs.size(), addresses);
}

bool ExeUnlabelOnThreads(unsigned char* data, const std::vector<ExeReference>& refs,
                         const std::vector<uint32_t>& addresses, int threads) {
  const size_t shares = ExeShareCount(threads, refs.size(), kMinReferenceShare);
  // Each field is read and then rewritten, so where fields overlap the outcome depends on the
  // order and one thread does them all.
  if (shares <= 1 || !InOrderApart(refs, shares)) return ExeUnlabel(data, refs, addresses);
  std::atomic<bool> valid{true};
  ExeRunShares(shares, refs.size(), [&](size_t, size_t begin, size_t end) {
    // A bad label ends only its own share; the others still run, so after a failure the data is a
    // mix of labels and real values.
    if (!UnlabelRange(data, refs, begin, end, addresses)) valid = false;
  });
  return valid;
}
