/*
 * Builds binary test inputs in memory: archives with their index, and bzip2 streams made of one
 * block repeated. An archive's data is placed first, with each item's offset noted on the way,
 * because the index and its position are known only once all the data is laid out. Streams are
 * read and written bit by bit, since a bzip2 block need not end on a byte boundary.
 */
#include "test_files.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdlib>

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
  // Data starts after the 4-byte magic and the 4-byte index offset: items of 5 and 3 bytes get
  // offsets 8 and 13, and the index size field lands at 16.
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

namespace {

uint64_t BitsAt(const Bytes& bytes, size_t pos, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    const auto byte = static_cast<unsigned char>(bytes[pos / 8]);
    value = (value << 1) | ((byte >> (7 - pos % 8)) & 1);
  }
  return value;
}

class Bits {
 public:
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (mUsed % 8 == 0) mBytes.push_back('\0');
      if ((value >> i) & 1) mBytes.back() = static_cast<char>(mBytes.back() | (0x80 >> (mUsed % 8)));
      ++mUsed;
    }
  }
  Bytes Take() { return std::move(mBytes); }

 private:
  Bytes mBytes;
  size_t mUsed = 0;
};

}  // namespace

Bytes RepeatBlock(const Bytes& stream, int copies) {
  constexpr uint64_t kEndMagic = 0x177245385090;
  constexpr uint64_t kBlockMagic = 0x314159265359;
  // Fourteen bytes hold the 4-byte header and the 10-byte end marker, so neither the magic test
  // nor the search below reads outside the stream.
  if (stream.size() < 14 || BitsAt(stream, 32, 48) != kBlockMagic) return {};
  // The end marker (magic and combined CRC) and then up to 7 bits of padding.
  const size_t total = stream.size() * 8;
  size_t end = 0;
  for (size_t pad = 0; pad < 8 && !end; ++pad) {
    if (BitsAt(stream, total - pad - 80, 48) == kEndMagic) end = total - pad - 80;
  }
  if (!end) return {};
  const uint32_t crc = static_cast<uint32_t>(BitsAt(stream, 32 + 48, 32));
  Bits out;
  for (int i = 0; i < 4; ++i) out.Put(static_cast<unsigned char>(stream[static_cast<size_t>(i)]), 8);
  uint32_t combined = 0;
  for (int c = 0; c < copies; ++c) {
    for (size_t pos = 32; pos < end;) {
      const int count = static_cast<int>(std::min<size_t>(32, end - pos));
      out.Put(BitsAt(stream, pos, count), count);
      pos += static_cast<size_t>(count);
    }
    // bzip2 rotates the running checksum left by one before mixing in each block's, so two copies
    // give rotl(crc) ^ crc.
    combined = ((combined << 1) | (combined >> 31)) ^ crc;
  }
  out.Put(kEndMagic, 48);
  out.Put(combined, 32);
  return out.Take();
}
