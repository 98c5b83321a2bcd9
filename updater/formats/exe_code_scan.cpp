#include "exe_code_scan.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "x86_decode.h"

namespace {

// Below this a region is decoded on one thread: starting threads would cost
// more than they save.
constexpr uint32_t kParallelFrom = 1 << 20;

constexpr unsigned char kLea = 0x8D;

// Programs hold fewer fields than one per this many bytes of code, so that
// a piece's lists rarely outgrow what is reserved for them.
constexpr size_t kBytesPerFieldAtMost = 6;

// Room for the fields that the walks across the edges find beyond those of
// the pieces (they rarely find more than a few).
constexpr size_t kJoinSlack = 4096;

// What a walk finds (each list when wanted): the fields, either whole or,
// on a piece's walk, as their offsets and the bytes from each to the end of
// its instruction (which give its base: 5 bytes a field instead of 12, as
// the pieces' lists and the joined one are held at once), and the
// 4-aligned addresses that a RIP-relative lea loads, with its field's
// offset.
struct Found {
  std::vector<ExeReference>* refs = nullptr;
  std::vector<uint32_t>* fields = nullptr;
  std::vector<uint8_t>* tails = nullptr;
  std::vector<ExeLoadedAddress>* loaded = nullptr;
};

// Where the instruction after the one at `at` starts, appending what it holds.
uint32_t DecodeOne(const unsigned char* start, const ExeRegion& region, uint32_t at, const Found& found) {
  X86Instruction insn;
  if (!X86DecodeInstruction(start + at, region.size - at, &insn)) return at + 1;
  if (insn.field < 0) return at + insn.length;
  const uint32_t field = region.offset + at + static_cast<uint32_t>(insn.field);
  const uint32_t next = region.vaddr + at + insn.length;
  if (found.refs) found.refs->push_back({field, next});
  if (found.fields) {
    found.fields->push_back(field);
    found.tails->push_back(static_cast<uint8_t>(insn.length - static_cast<uint32_t>(insn.field)));
  }
  // A RIP-relative operand's ModRM byte sits just before its displacement,
  // and the opcode just before that.
  if (found.loaded && insn.field >= 2 && start[at + insn.field - 2] == kLea) {
    const uint32_t target = next + ExeReadLE32(start + at + insn.field);
    if (target % 4 == 0) found.loaded->push_back({field, target});
  }
  return at + insn.length;
}

// One piece's decoding from its first byte: the fields of the instructions
// that start inside it, which instruction starts it saw (one bit per byte,
// in the piece's own words), and where its last instruction ends.
struct Piece {
  uint32_t begin = 0;
  uint32_t end = 0;
  std::vector<uint32_t> fields;
  std::vector<uint8_t> tails;
  std::vector<ExeLoadedAddress> loaded;
  std::vector<uint64_t> starts;
  uint32_t stop = 0;

  bool Started(uint32_t at) const {
    const uint32_t bit = at - begin;
    return (starts[bit >> 6] >> (bit & 63)) & 1;
  }
};

void DecodePiece(const unsigned char* start, const ExeRegion& region, const Found& wanted,
                 Piece* piece) {
  Found found;
  if (wanted.refs) {
    found.fields = &piece->fields;
    found.tails = &piece->tails;
  }
  if (wanted.loaded) found.loaded = &piece->loaded;
  uint32_t at = piece->begin;
  while (at < piece->end) {
    const uint32_t bit = at - piece->begin;
    piece->starts[bit >> 6] |= uint64_t{1} << (bit & 63);
    at = DecodeOne(start, region, at, found);
  }
  piece->stop = at;
}

// Appends the lea addresses of `from` whose field is at `field` or after.
void AppendLoadedFrom(const Piece& from, uint32_t field, std::vector<ExeLoadedAddress>* to) {
  if (!to) return;
  const auto first =
      std::lower_bound(from.loaded.begin(), from.loaded.end(), field,
                       [](const ExeLoadedAddress& entry, uint32_t f) { return entry.field < f; });
  to->insert(to->end(), first, from.loaded.end());
}

// Appends the fields of `from` at `field` or after, whole.
void AppendRefsFrom(const Piece& from, const ExeRegion& region, uint32_t field,
                    std::vector<ExeReference>* to) {
  if (!to) return;
  size_t i = static_cast<size_t>(std::lower_bound(from.fields.begin(), from.fields.end(), field) -
                                 from.fields.begin());
  for (; i < from.fields.size(); ++i) {
    to->push_back({from.fields[i], region.vaddr + (from.fields[i] - region.offset) + from.tails[i]});
  }
}

}  // namespace

void ExeFindCodeReferences(const unsigned char* start, const ExeRegion& region, int threads,
                           std::vector<ExeReference>* refs) {
  ExeScanCode(start, region, threads, refs, nullptr);
}

void ExeScanCode(const unsigned char* start, const ExeRegion& region, int threads,
                 std::vector<ExeReference>* refs, std::vector<ExeLoadedAddress>* loaded) {
  Found found;
  found.refs = refs;
  found.loaded = loaded;
  const int count = region.size < kParallelFrom ? 1 : std::max(1, threads);
  if (count == 1) {
    for (uint32_t at = 0; at < region.size;) at = DecodeOne(start, region, at, found);
    return;
  }
  std::vector<Piece> pieces(static_cast<size_t>(count));
  for (int p = 0; p < count; ++p) {
    Piece& piece = pieces[p];
    piece.begin = static_cast<uint32_t>(uint64_t{region.size} * p / count);
    piece.end = static_cast<uint32_t>(uint64_t{region.size} * (p + 1) / count);
    // Allocated here, not on the helper threads, whose freed memory the
    // allocator would keep for them (raising the applier's peak that
    // follows); the room reserved costs address space until it is used.
    const size_t bytes = piece.end - piece.begin;
    piece.starts.assign((bytes + 63) / 64, 0);
    if (refs) {
      piece.fields.reserve(bytes / kBytesPerFieldAtMost);
      piece.tails.reserve(bytes / kBytesPerFieldAtMost);
    }
    if (loaded) piece.loaded.reserve(bytes / kBytesPerFieldAtMost / 4);
  }
  std::vector<std::exception_ptr> failures(pieces.size());
  auto decode = [&](size_t p) {
    try {
      DecodePiece(start, region, found, &pieces[p]);
    } catch (...) {
      failures[p] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  size_t next = 1;
  try {
    for (; next < pieces.size(); ++next) helpers.emplace_back(decode, next);
  } catch (const std::exception&) {
    // No more threads: this one decodes the pieces left.
  }
  decode(0);
  for (size_t p = next; p < pieces.size(); ++p) decode(p);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }

  // The walk from the region's start: the first piece's, then, past each
  // edge, its own instructions until one starts where the next piece's
  // decoding started one; from there it takes that piece's fields.
  // Room for everything at once, so that the list does not grow by copies.
  size_t more_refs = 0;
  size_t more_loaded = 0;
  for (const Piece& piece : pieces) {
    more_refs += piece.fields.size();
    more_loaded += piece.loaded.size();
  }
  if (refs) refs->reserve(refs->size() + more_refs + kJoinSlack);
  if (loaded) loaded->reserve(loaded->size() + more_loaded + kJoinSlack);
  AppendRefsFrom(pieces[0], region, 0, refs);
  AppendLoadedFrom(pieces[0], 0, loaded);
  uint32_t at = pieces[0].stop;
  for (size_t p = 1; p < pieces.size(); ++p) {
    Piece& piece = pieces[p];
    while (at < piece.end && !piece.Started(at)) at = DecodeOne(start, region, at, found);
    if (at < piece.end) {
      // What instructions from `at` on hold; those before it end before it.
      AppendRefsFrom(piece, region, region.offset + at, refs);
      AppendLoadedFrom(piece, region.offset + at, loaded);
      at = piece.stop;
    }
    piece = Piece();
  }
  while (at < region.size) at = DecodeOne(start, region, at, found);
}
