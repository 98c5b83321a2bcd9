#include "exe_unwind.h"

#include <algorithm>

namespace {

constexpr unsigned char kPcRelSData4 = 0x1B;
constexpr unsigned char kDataRelSData4 = 0x3B;
constexpr unsigned char kUData4 = 0x03;
constexpr unsigned char kOmit = 0xFF;

// A bounded reader over one record.
struct Cursor {
  const unsigned char* data;
  uint32_t at;
  uint32_t end;
  bool ok = true;

  unsigned char Byte() {
    if (at >= end) {
      ok = false;
      return 0;
    }
    return data[at++];
  }
  uint64_t Leb() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const unsigned char b = Byte();
      value |= uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return value;
    }
    ok = false;
    return value;
  }
  void Skip(uint64_t count) {
    if (count > end - at) {
      ok = false;
      at = end;
    } else {
      at += static_cast<uint32_t>(count);
    }
  }
};

// Bytes of a pointer in encoding `encoding`, 0 when unknown.
uint32_t EncodedSize(unsigned char encoding) {
  switch (encoding & 0x0F) {
    case 0x00: case 0x04: case 0x0C: return 8;
    case 0x02: case 0x0A: return 2;
    case 0x03: case 0x0B: return 4;
    default: return 0;
  }
}

struct CieInfo {
  uint32_t offset;
  unsigned char fde_encoding;
  unsigned char lsda_encoding;
  bool augmented;  // 'z': FDEs carry an augmentation length
};

// Reads the CIE of [at, end) (its id already checked). False when it is not
// understood.
bool ReadCie(const unsigned char* data, uint32_t at, uint32_t end, CieInfo* cie) {
  Cursor c{data, at + 8, end};
  const unsigned char version = c.Byte();
  const uint32_t text = c.at;
  while (c.ok && c.Byte() != 0) {
  }
  if (!c.ok) return false;
  const char* augmentation = reinterpret_cast<const char*>(data + text);
  if (augmentation[0] != 0 && augmentation[0] != 'z') return false;
  c.Leb();  // code alignment
  c.Leb();  // data alignment (signed; only its length counts)
  if (version == 1) {
    c.Byte();
  } else {
    c.Leb();
  }
  cie->fde_encoding = 0;
  cie->lsda_encoding = kOmit;
  cie->augmented = augmentation[0] == 'z';
  if (cie->augmented) {
    c.Leb();
    for (const char* a = augmentation + 1; *a && c.ok; a++) {
      if (*a == 'R') {
        cie->fde_encoding = c.Byte();
      } else if (*a == 'L') {
        cie->lsda_encoding = c.Byte();
      } else if (*a == 'P') {
        const unsigned char encoding = c.Byte();
        const uint32_t size = EncodedSize(encoding);
        if (size == 0) return false;
        c.Skip(size);
      } else if (*a != 'S' && *a != 'B') {
        return false;
      }
    }
  }
  return c.ok;
}

}  // namespace

void ExeFindEhFrameHdrReferences(const unsigned char* start, const ExeRegion& region,
                                 std::vector<ExeReference>* refs) {
  if (region.size < 12 || start[0] != 1 || start[1] != kPcRelSData4 || start[2] != kUData4 ||
      start[3] != kDataRelSData4) {
    return;
  }
  refs->push_back({region.offset + 4, region.vaddr + 4});
  const uint32_t count = ExeReadLE32(start + 8);
  const uint32_t room = (region.size - 12) / 8;
  for (uint32_t k = 0; k < std::min(count, room); k++) {
    refs->push_back({region.offset + 12 + 8 * k, region.vaddr});
    refs->push_back({region.offset + 16 + 8 * k, region.vaddr});
  }
}

void ExeFindEhFrameReferences(const unsigned char* start, const ExeRegion& region,
                              std::vector<ExeReference>* refs) {
  std::vector<CieInfo> cies;  // in offset order, as they are met
  uint32_t at = 0;
  while (region.size - at >= 8) {
    const uint32_t length = ExeReadLE32(start + at);
    if (length == 0 || length == 0xFFFFFFFF || length > region.size - at - 4) break;
    const uint32_t end = at + 4 + length;
    const uint32_t id = ExeReadLE32(start + at + 4);
    if (id == 0) {
      CieInfo cie;
      cie.offset = at;
      if (ReadCie(start, at, end, &cie)) cies.push_back(cie);
    } else if (id <= at + 4) {
      const uint32_t cie_offset = at + 4 - id;
      const auto it = std::lower_bound(cies.begin(), cies.end(), cie_offset,
                                       [](const CieInfo& c, uint32_t o) { return c.offset < o; });
      if (it != cies.end() && it->offset == cie_offset && it->fde_encoding == kPcRelSData4 &&
          length >= 12) {
        refs->push_back({region.offset + at + 8, region.vaddr + at + 8});
        if (it->augmented) {
          Cursor c{start, at + 16, end};
          const uint64_t data_length = c.Leb();
          const uint32_t lsda = c.at;
          if (c.ok && it->lsda_encoding == kPcRelSData4 && data_length >= 4 && end - lsda >= 4) {
            refs->push_back({region.offset + lsda, region.vaddr + lsda});
          }
        }
      }
    }
    at = end;
  }
}
