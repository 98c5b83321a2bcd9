#include "inverse_transform.h"

#include <cstring>
#include <vector>

namespace bz2 {

namespace {

// The walk is cut at kSegments rows spread over the block, and kLanes of
// the pieces are walked at once, in lock step, so that their cache misses
// overlap; each piece ends where the next begins, and the pieces then join
// into the text in walk order.
constexpr int kSegments = 64;
constexpr int kLanes = 8;
constexpr int kChunk = 4096;             // output of a piece goes out in chunks this big
constexpr int kMinLaneWalk = 16 * 1024;  // shorter blocks are walked in one piece

// The walk from `first` for `size` steps into `text`; returns the byte of
// the step after.
uint8_t WalkForward(const uint32_t* words, uint32_t first, int size, uint8_t* text) {
  uint32_t at = first;
  for (int i = 0; i < size; ++i) {
    const uint32_t word = words[at];
    text[i] = static_cast<uint8_t>(word);
    at = word >> 8;
  }
  return static_cast<uint8_t>(words[at]);
}

struct Piece {
  uint32_t start;       // row the piece begins at
  int next = -1;        // piece that begins where this one ends
  int length = 0;
  std::vector<int> chunks;
};

class LaneWalk {
 public:
  LaneWalk(const uint32_t* words, int size, uint32_t first, Buffer<uint8_t>* pool)
      : mWords(words), mSize(size), mPool(pool) {
    // Piece 0 begins at the text's start; the others at evenly spread rows.
    mPieces.reserve(kSegments);
    mMarks.assign(static_cast<size_t>(size) / 64 + 1, 0);
    AddPiece(first);
    for (int k = 1; k < kSegments; ++k) AddPiece(static_cast<uint32_t>(static_cast<long long>(size) * k / kSegments));
    mChunks = (static_cast<size_t>(size) + kChunk - 1) / kChunk + mPieces.size() + kLanes;
    mPool->Reserve(mChunks * kChunk);
  }

  // Walks the pieces; false when they do not join into the whole text (the
  // links make more than one cycle).
  bool Run(uint8_t* text) {
    uint32_t at[kLanes];
    uint8_t* out[kLanes];
    uint8_t* end[kLanes];
    int piece[kLanes];
    int next_piece = 0;
    int active = 0;
    for (int l = 0; l < kLanes; ++l) {
      piece[l] = -1;
      if (next_piece < static_cast<int>(mPieces.size())) {
        Begin(next_piece++, &at[l], &out[l], &end[l], &piece[l]);
        ++active;
      } else {
        Idle(&at[l], &out[l], &end[l]);
      }
    }
    while (active > 0) {
      for (int l = 0; l < kLanes; ++l) {
        const uint32_t word = mWords[at[l]];
        *out[l]++ = static_cast<uint8_t>(word);
        at[l] = word >> 8;
        if (__builtin_expect(out[l] == end[l] || Marked(at[l]), 0)) {
          if (piece[l] < 0) {
            Idle(&at[l], &out[l], &end[l]);
            continue;
          }
          Piece& p = mPieces[static_cast<size_t>(piece[l])];
          if (!Marked(at[l])) {  // chunk full: the piece goes on in a new one
            p.length += kChunk;
            NewChunk(&p, &out[l], &end[l]);
            continue;
          }
          p.length += kChunk - static_cast<int>(end[l] - out[l]);
          p.next = PieceAt(at[l]);
          if (next_piece < static_cast<int>(mPieces.size())) {
            Begin(next_piece++, &at[l], &out[l], &end[l], &piece[l]);
          } else {
            piece[l] = -1;
            --active;
            Idle(&at[l], &out[l], &end[l]);
          }
        }
      }
    }
    // Join the pieces in walk order from piece 0; they must make the text.
    int written = 0;
    int index = 0;
    for (size_t joined = 0; joined < mPieces.size(); ++joined) {
      const Piece& p = mPieces[static_cast<size_t>(index)];
      if (written + p.length > mSize) return false;
      int left = p.length;
      for (int chunk : p.chunks) {
        const int take = left < kChunk ? left : kChunk;
        memcpy(text + written, mPool->data() + static_cast<size_t>(chunk) * kChunk, static_cast<size_t>(take));
        written += take;
        left -= take;
      }
      index = p.next;
      if (index <= 0) break;
    }
    return written == mSize && index == 0;
  }

 private:
  void AddPiece(uint32_t row) {
    if (Marked(row)) return;
    mMarks[row >> 6] |= uint64_t{1} << (row & 63);
    Piece p;
    p.start = row;
    mPieces.push_back(std::move(p));
  }
  bool Marked(uint32_t row) const { return (mMarks[row >> 6] >> (row & 63)) & 1; }
  int PieceAt(uint32_t row) const {
    for (size_t i = 0; i < mPieces.size(); ++i) {
      if (mPieces[i].start == row) return static_cast<int>(i);
    }
    return -1;
  }
  void NewChunk(Piece* p, uint8_t** out, uint8_t** end) {
    const int chunk = static_cast<int>(mNextChunk++);
    p->chunks.push_back(chunk);
    *out = mPool->data() + static_cast<size_t>(chunk) * kChunk;
    *end = *out + kChunk;
  }
  void Begin(int index, uint32_t* at, uint8_t** out, uint8_t** end, int* lane_piece) {
    Piece& p = mPieces[static_cast<size_t>(index)];
    *at = p.start;
    *lane_piece = index;
    NewChunk(&p, out, end);
  }
  // A lane with nothing to do walks a row over and over into a spare chunk.
  void Idle(uint32_t* at, uint8_t** out, uint8_t** end) {
    *at = mPieces[0].start;
    *out = mPool->data() + (mChunks - 1) * kChunk;
    *end = *out + kChunk;
  }

  const uint32_t* mWords;
  int mSize;
  Buffer<uint8_t>* mPool;
  std::vector<uint64_t> mMarks;
  std::vector<Piece> mPieces;
  size_t mChunks = 0;
  size_t mNextChunk = 0;
};

}  // namespace

uint8_t InvertTransform(Block* block, Buffer<uint8_t>* scratch, uint8_t* text) {
  const int size = block->length;
  uint32_t* const words = block->words.data();

  // Row i's last byte is the first byte of the rotation one back, which
  // sorts at the next free place among the rows that start with that byte:
  // that row links on to row i.
  uint32_t start[256];
  uint32_t sum = 0;
  for (int b = 0; b < 256; ++b) {
    start[b] = sum;
    sum += block->counts[b];
  }
  for (int i = 0; i < size; ++i) {
    const uint32_t byte = words[i] & 0xFF;
    words[start[byte]++] |= static_cast<uint32_t>(i) << 8;
  }

  // The text starts at the original's successor. Damaged vectors whose
  // links make more than one cycle are walked in one piece, as the
  // format's reference decoder walks them.
  const uint32_t first = words[block->origin] >> 8;
  if (size >= kMinLaneWalk) {
    LaneWalk walk(words, size, first, scratch);
    if (walk.Run(text)) return text[0];
  }
  return WalkForward(words, first, size, text);
}

size_t ExpandRuns(const uint8_t* text, int size, uint8_t after, int* at, uint8_t* out, size_t room,
                  bool* countless) {
  if (room < kMaxExpansion) return 0;
  uint8_t* const begin = out;
  uint8_t* const limit = out + (room - kMaxExpansion);
  int i = *at;
  // Fast while four bytes can be looked at without checks.
  while (i + 4 < size && out <= limit) {
    const uint8_t byte = text[i];
    uint32_t four;
    memcpy(&four, text + i, 4);
    if (four != byte * 0x01010101u) {
      *out++ = byte;
      ++i;
      continue;
    }
    const size_t length = 4 + size_t{text[i + 4]};
    memset(out, byte, length);
    out += length;
    i += 5;
  }
  while (i < size && out <= limit) {
    const uint8_t byte = text[i];
    if (i + 3 < size && text[i + 1] == byte && text[i + 2] == byte && text[i + 3] == byte) {
      if (i + 4 == size) *countless = true;
      const size_t length = 4 + size_t{i + 4 < size ? text[i + 4] : after};
      memset(out, byte, length);
      out += length;
      i += 5;
    } else {
      *out++ = byte;
      ++i;
    }
  }
  *at = i < size ? i : size;
  return static_cast<size_t>(out - begin);
}

}  // namespace bz2
