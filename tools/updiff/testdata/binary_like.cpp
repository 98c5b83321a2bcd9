/*
 * Builds repeatable byte images from variable-length records in two passes: records are drawn with
 * zeroed address fields and targets kept as record indexes, and the addresses are written once the
 * layout is known. Edits can therefore shift records without breaking references to them. The base
 * records have a generator that edits don't touch, so a seed gives the same base whatever the
 * edits. Output depends on the order of random draws: adding or moving one changes the images and
 * the patch sizes measured on them.
 */
#include "binary_like.h"

#include <algorithm>
#include <random>
#include <string>

namespace {

constexpr uint32_t kImageBase = 0x08048000;

struct Operand {
  size_t at;       // offset in the record of the 4-byte field
  size_t target;   // record the field points at
  bool absolute;   // absolute address, else relative to the field's end
};

struct Record {
  std::vector<unsigned char> bytes;
  std::vector<Operand> operands;
};

const char* const kWords[] = {"update", "file", "error", "status", "archive", "patch",
                              "window", "label", "open", "close", "read", "write",
                              "manifest", "backup", "progress", "failed", "%s", "%d\n"};

// Draws code, a pointer table or strings with odds of 7, 1 and 2 in 10. record_count must be at
// least 1, since record_count - 1 would wrap at zero. Whatever the kind, the record is never
// empty, which lets the filling loop in MakeBinaryLike end.
Record MakeRecord(std::mt19937* rng, size_t record_count) {
  Record record;
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<size_t> target(0, record_count - 1);
  const int k = kind(*rng);
  if (k <= 6) {  // code
    // A skewed opcode alphabet, as in real machine code.
    static const unsigned char kOpcodes[] = {0x48, 0x89, 0x8b, 0x83, 0xe8, 0x0f, 0x85, 0x74,
                                             0xc3, 0x55, 0x5d, 0x31, 0xff, 0x41, 0x44, 0x90};
    std::geometric_distribution<int> pick(0.25);
    std::uniform_int_distribution<int> length(4, 60);
    const int count = length(*rng);
    for (int i = 0; i < count; i++) {
      // Index 0 comes up 25% of the time, index 1 about 19%, and so on down; the distribution has
      // no upper end, so the cap keeps the index within the 16 entries.
      const unsigned char op = kOpcodes[std::min(pick(*rng), 15)];
      record.bytes.push_back(op);
      if (op == 0xe8) {  // call with a relative target
        // The opcode is already stored, so size() is where the field starts; the zeros hold its
        // place until layout.
        record.operands.push_back({record.bytes.size(), target(*rng), false});
        record.bytes.insert(record.bytes.end(), 4, 0);
      } else if (op == 0x83 || op == 0x74) {
        record.bytes.push_back(static_cast<unsigned char>((*rng)() & 0x3f));
      }
    }
  } else if (k <= 7) {  // pointer table
    std::uniform_int_distribution<int> length(2, 12);
    const int count = length(*rng);
    for (int i = 0; i < count; i++) {
      record.operands.push_back({record.bytes.size(), target(*rng), true});
      record.bytes.insert(record.bytes.end(), 4, 0);
    }
  } else {  // strings
    std::uniform_int_distribution<int> length(1, 8);
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
    const int count = length(*rng);
    for (int i = 0; i < count; i++) {
      const std::string text = kWords[word(*rng)];
      record.bytes.insert(record.bytes.end(), text.begin(), text.end());
      record.bytes.push_back(i + 1 == count ? 0 : ' ');
    }
  }
  return record;
}

void PutLE32(uint32_t value, unsigned char* out) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::vector<unsigned char> MakeBinaryLike(uint32_t seed, size_t approx_size,
                                          const std::vector<BinaryLikeEdit>& edits) {
  std::mt19937 rng(seed);
  // About 40 bytes a record.
  const size_t planned = std::max<size_t>(1, approx_size / 40);
  std::vector<Record> records;
  records.reserve(planned);
  size_t total = 0;
  while (total < approx_size) {
    records.push_back(MakeRecord(&rng, planned));
    total += records.back().bytes.size();
  }
  // Targets were drawn below the planned count, but filling stops on bytes, so fewer records may
  // exist: with 100 planned and 80 made, target 93 becomes 13.
  for (Record& record : records) {
    for (Operand& operand : record.operands) operand.target %= records.size();
  }

  // Edits: deleted records become empty (so that what pointed at them now
  // points at their successor); inserted ones come from their own generator.
  std::vector<std::vector<Record>> inserted_before(records.size() + 1);
  for (size_t e = 0; e < edits.size(); e++) {
    std::mt19937 edit_rng(seed ^ static_cast<uint32_t>(0x9e3779b9u * (e + 1)));
    // Counts base records, so earlier edits don't shift later ones. A `where` of 1 gives
    // records.size(), the extra last slot of inserted_before.
    const size_t at = std::min(records.size(), static_cast<size_t>(edits[e].where * records.size()));
    for (int i = 0; i < edits[e].inserted; i++) {
      Record record = MakeRecord(&edit_rng, records.size());
      for (Operand& operand : record.operands) operand.target %= records.size();
      inserted_before[at].push_back(record);
    }
    for (int i = 0; i < edits[e].deleted && at + i < records.size(); i++) {
      records[at + i].bytes.clear();
      records[at + i].operands.clear();
    }
  }

  // Lay out, then fill in the addresses.
  std::vector<size_t> offset(records.size());
  // Points into records and inserted_before, so neither may be resized from here on.
  std::vector<std::pair<size_t, const Record*>> placed;
  size_t position = 0;
  for (size_t i = 0; i <= records.size(); i++) {
    for (const Record& extra : inserted_before[i]) {
      placed.emplace_back(position, &extra);
      position += extra.bytes.size();
    }
    if (i == records.size()) break;
    offset[i] = position;
    placed.emplace_back(position, &records[i]);
    position += records[i].bytes.size();
  }
  std::vector<unsigned char> image(position);
  for (const auto& [at, record] : placed) {
    std::copy(record->bytes.begin(), record->bytes.end(), image.begin() + static_cast<ptrdiff_t>(at));
    for (const Operand& operand : record->operands) {
      const size_t field = at + operand.at;
      // A relative value counts from the field's end and may wrap below zero: a field at 1005 with
      // its target at 200 gives 200 - 1009 = -809, stored as 0xfffffcd7.
      const uint32_t value = operand.absolute
                                 ? kImageBase + static_cast<uint32_t>(offset[operand.target])
                                 : static_cast<uint32_t>(offset[operand.target] - (field + 4));
      PutLE32(value, &image[field]);
    }
  }
  return image;
}

std::vector<unsigned char> MakeRandomBytes(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

std::vector<BinaryLikeEdit> MakeScatteredEdits(uint32_t seed, int edit_count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> where(0.0, 1.0);
  std::uniform_int_distribution<int> inserted(1, 3);
  std::uniform_int_distribution<int> deleted(0, 1);
  std::vector<BinaryLikeEdit> edits;
  // Braces evaluate left to right, which fixes the order of the three draws; edits come out
  // unsorted and may share a position.
  for (int i = 0; i < edit_count; i++) edits.push_back({where(rng), inserted(rng), deleted(rng)});
  return edits;
}
