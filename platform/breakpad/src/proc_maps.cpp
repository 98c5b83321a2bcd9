/*
 * Turns the text of /proc/self/maps into a fixed table of address ranges that can be searched by
 * address. ReadProcMaps cuts the file into lines and hands those that fit its buffer to
 * AddMapsLine, which appends an entry and packs the mapping's name into a character pool shared by
 * all entries. Find and Above then scan the entries from the first on.
 */
#include "proc_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include "safe_io.h"

namespace google_breakpad {

const MapEntry* MapsTable::Find(uint64_t address) const {
  for (int i = 0; i < count; ++i) {
    if (address >= entries[i].start && address < entries[i].end) return &entries[i];
  }
  return nullptr;
}

// The first match is the nearest mapping above address only because the kernel lists mappings in
// ascending order.
const MapEntry* MapsTable::Above(uint64_t address) const {
  for (int i = 0; i < count; ++i) {
    if (entries[i].start > address) return &entries[i];
  }
  return nullptr;
}

namespace {

void SkipSpaces(const char** p, const char* end) {
  while (*p < end && **p == ' ') ++*p;
}

void SkipField(const char** p, const char* end) {
  while (*p < end && **p != ' ') ++*p;
  SkipSpaces(p, end);
}

}  // namespace

bool AddMapsLine(MapsTable* table, const char* line, size_t length) {
  if (table->count >= kMaxMaps) return false;
  const char* p = line;
  const char* end = line + length;
  MapEntry e = {};
  const char* before = p;
  e.start = ParseHex(&p, end);
  if (p == before || p >= end || *p != '-') return false;
  ++p;
  e.end = ParseHex(&p, end);
  if (e.end <= e.start || p >= end || *p != ' ') return false;
  SkipSpaces(&p, end);
  e.readable = p < end && *p == 'r';
  SkipField(&p, end);  // permissions
  e.offset = ParseHex(&p, end);
  SkipSpaces(&p, end);
  SkipField(&p, end);  // device
  e.inode = ParseDecimal(&p, end);
  SkipSpaces(&p, end);
  size_t nameLength = static_cast<size_t>(end - p);
  // Keep the name only when the pool has room; the mapping stays either way.
  static_assert(kMapNamesSize < (1u << 31));
  // Names lie end to end, each with its NUL: a 6-character name at offset 0 has its NUL at 6, so
  // the next name starts at 7.
  size_t used = 0;
  if (table->count > 0) {
    const MapEntry& last = table->entries[table->count - 1];
    used = last.nameOffset + last.nameLength + 1;
  }
  if (used + nameLength + 1 > kMapNamesSize) nameLength = 0;
  if (used + 1 > kMapNamesSize) return false;
  for (size_t i = 0; i < nameLength; ++i) table->names[used + i] = p[i];
  table->names[used + nameLength] = '\0';
  e.nameOffset = static_cast<uint32_t>(used);
  e.nameLength = static_cast<uint32_t>(nameLength);
  table->entries[table->count++] = e;
  return true;
}

bool ReadProcMaps(MapsTable* table, char* io) {
  table->count = 0;
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[4600];
  size_t lineLength = 0;
  bool overlong = false;
  for (;;) {
    const ssize_t n = ReadRetrying(fd, io, kIoBufferSize);
    if (n <= 0) break;
    // A line can straddle two reads, so line and lineLength carry over between blocks.
    for (ssize_t i = 0; i < n; ++i) {
      if (io[i] == '\n') {
        if (!overlong) AddMapsLine(table, line, lineLength);
        lineLength = 0;
        overlong = false;
      } else if (lineLength < sizeof(line)) {
        line[lineLength++] = io[i];
      } else {
        // An overlong line is dropped whole, since its cut-off name would pass for a real one.
        overlong = true;
      }
    }
  }
  if (lineLength > 0 && !overlong) AddMapsLine(table, line, lineLength);
  close(fd);
  return true;
}

}  // namespace google_breakpad
