/*
 * Builds the inputs of the format tests: big-endian numbers, bzip2 streams, repeatable noise and
 * whole archives. IndexBytes writes entries exactly as given, so a test can make malformed ones,
 * while BuildArchive computes the offsets itself and passes its entries through IndexBytes.
 */
#include "test_files.h"

#include <bzlib.h>

#include <cstdlib>

void AppendBE32(Bytes* out, uint32_t value) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

Bytes BE32(uint32_t value) {
  Bytes out;
  AppendBE32(&out, value);
  return out;
}

Bytes Compress(const Bytes& data, int level) {
  // Incompressible data grows in bzip2: the extra 1% and 600 bytes cover its worst case, even for
  // empty input.
  std::vector<char> out(data.size() + data.size() / 100 + 600);
  unsigned int out_size = static_cast<unsigned int>(out.size());
  const int rv = BZ2_bzBuffToBuffCompress(out.data(), &out_size, const_cast<char*>(data.data()),
                                          static_cast<unsigned int>(data.size()), level, 0, 0);
  if (rv != BZ_OK) abort();
  return Bytes(out.data(), out_size);
}

Bytes NoisyBytes(size_t size, uint32_t seed) {
  Bytes out(size, '\0');
  uint32_t state = seed;
  for (char& c : out) {
    state = state * 1103515245u + 12345u;
    // The low bits of this generator repeat after short periods, so the top byte is taken.
    c = static_cast<char>(state >> 24);
  }
  return out;
}

Bytes IndexBytes(const std::vector<RawEntry>& entries) {
  Bytes index;
  for (const RawEntry& entry : entries) {
    AppendBE32(&index, entry.data_offset);
    AppendBE32(&index, entry.data_length);
    AppendBE32(&index, entry.flags);
    index += entry.name;
  }
  return index;
}

Bytes BuildArchive(const std::vector<RawItem>& items) {
  Bytes data;
  std::vector<RawEntry> entries;
  // Data starts after the magic and the index offset, 4 bytes each. Items of 10 and 5 bytes get
  // offsets 8 and 18, and offset ends at 23, where the index goes.
  uint32_t offset = 8;
  for (const RawItem& item : items) {
    entries.push_back({offset, static_cast<uint32_t>(item.data.size()), item.flags,
                       item.name + Bytes(1, '\0')});
    data += item.data;
    offset += static_cast<uint32_t>(item.data.size());
  }
  const Bytes index = IndexBytes(entries);
  return "UPK1" + BE32(offset) + data + BE32(static_cast<uint32_t>(index.size())) + index;
}
