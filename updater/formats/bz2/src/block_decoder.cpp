#include "block_decoder.h"

#include <emmintrin.h>

#include <cstring>
#include <memory>

#include "huffman.h"

namespace bz2 {

namespace {

constexpr int kMaxGroups = 6;
constexpr int kMinGroups = 2;
constexpr int kGroupSize = 50;
// Selectors beyond this many are read but not kept: no block needs more.
constexpr int kMaxSelectors = 18002;
// A run of more than this many run symbols is damage (its length would pass
// any block).
constexpr int kMaxRunSymbols = 21;
constexpr int kRunB = 1;  // symbols 0 (RUNA) and 1 (RUNB) are the digits of a run

}  // namespace

struct Tables {
  int alphabet_size = 0;
  int groups = 0;
  int selectors = 0;
  uint8_t selector[kMaxSelectors];
  HuffmanTable table[kMaxGroups];
  uint8_t bytes_in_use[256];  // symbol value to byte, in byte order
};

Block::Block() = default;
Block::~Block() = default;

namespace {

// The map of bytes used, the tables and the selectors.
bool ReadTables(BitReader* reader, Tables* t) {
  const uint32_t ranges = reader->Get(16);
  int in_use = 0;
  for (int range = 0; range < 16; ++range) {
    if (!(ranges & (0x8000u >> range))) continue;
    const uint32_t bits = reader->Get(16);
    for (int i = 0; i < 16; ++i) {
      if (bits & (0x8000u >> i)) t->bytes_in_use[in_use++] = static_cast<uint8_t>(range * 16 + i);
    }
  }
  if (in_use == 0) return false;
  t->alphabet_size = in_use + 2;

  t->groups = static_cast<int>(reader->Get(3));
  if (t->groups < kMinGroups || t->groups > kMaxGroups) return false;
  const int selectors = static_cast<int>(reader->Get(15));
  if (selectors < 1) return false;
  uint8_t order[kMaxGroups] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < selectors; ++i) {
    int rank = 0;
    while (reader->GetBit()) {
      if (++rank >= t->groups) return false;
    }
    if (i >= kMaxSelectors) continue;
    const uint8_t group = order[rank];
    for (int k = rank; k > 0; --k) order[k] = order[k - 1];
    order[0] = group;
    t->selector[i] = group;
  }
  t->selectors = selectors < kMaxSelectors ? selectors : kMaxSelectors;

  uint8_t lengths[kMaxAlphabet];
  for (int g = 0; g < t->groups; ++g) {
    int length = static_cast<int>(reader->Get(5));
    for (int s = 0; s < t->alphabet_size; ++s) {
      for (;;) {
        if (length < 1 || length > kMaxCodeLength) return false;
        if (!reader->GetBit()) break;
        length += reader->GetBit() ? -1 : 1;
      }
      lengths[s] = static_cast<uint8_t>(length);
    }
    t->table[g].Build(lengths, t->alphabet_size);
  }
  return true;
}

// Keep-masks for the top 16-byte piece of a move: lanes above the rank
// keep their byte.
struct MoveMasks {
  alignas(16) uint8_t keep[16][16];
  constexpr MoveMasks() : keep() {
    for (int r = 0; r < 16; ++r) {
      for (int i = 0; i < 16; ++i) keep[r][i] = i > r ? 0xFF : 0;
    }
  }
};
constexpr MoveMasks kMoveMasks;

// Moves the byte at `rank` to the front, sixteen bytes at a time from the
// top (`mtf` holds 256 bytes); long moves are left to memmove.
inline uint8_t MoveToFront(uint8_t* mtf, int rank) {
  const uint8_t byte = mtf[rank];
  if (rank >= 64) {
    memmove(mtf + 1, mtf, static_cast<size_t>(rank));
    mtf[0] = byte;
    return byte;
  }
  int piece = rank >> 4;
  __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mtf + piece * 16));
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kMoveMasks.keep[rank & 15]));
  const __m128i top = current;
  for (bool first = true; piece > 0; --piece, first = false) {
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mtf + (piece - 1) * 16));
    __m128i shifted = _mm_or_si128(_mm_slli_si128(current, 1), _mm_srli_si128(below, 15));
    if (first) shifted = _mm_or_si128(_mm_and_si128(keep, top), _mm_andnot_si128(keep, shifted));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mtf + piece * 16), shifted);
    current = below;
  }
  __m128i shifted = _mm_slli_si128(current, 1);
  if (rank < 16) shifted = _mm_or_si128(_mm_and_si128(keep, top), _mm_andnot_si128(keep, shifted));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(mtf), shifted);
  mtf[0] = byte;
  return byte;
}

// The symbols up to the end of the block into `words`, with the counts of
// each byte; the number of bytes, or -1 on damage.
int DecodeSymbols(const Tables& t, int capacity, BitCursor* bits, uint32_t* words, uint32_t* counts) {
  uint8_t mtf[256];
  memcpy(mtf, t.bytes_in_use, sizeof(mtf));
  const int end_of_block = t.alphabet_size - 1;
  int filled = 0;
  int selector = -1;
  int group_left = 0;
  const HuffmanTable* table = nullptr;
  uint32_t run = 0;
  int run_symbols = 0;
  for (;;) {
    if (group_left == 0) {
      if (++selector >= t.selectors) return -1;
      table = &t.table[t.selector[selector]];
      group_left = kGroupSize;
    }
    --group_left;
    const int symbol = table->Decode(bits);
    if (symbol < 0) return -1;
    if (symbol <= kRunB) {
      if (run_symbols == kMaxRunSymbols) return -1;
      run += static_cast<uint32_t>(symbol + 1) << run_symbols;
      ++run_symbols;
      continue;
    }
    if (run_symbols > 0) {
      if (run > static_cast<uint32_t>(capacity - filled)) return -1;
      const uint32_t byte = mtf[0];
      counts[byte] += run;
      uint32_t* const to = words + filled;
      for (uint32_t i = 0; i < run; ++i) to[i] = byte;
      filled += static_cast<int>(run);
      run = 0;
      run_symbols = 0;
    }
    if (symbol == end_of_block) return filled;
    if (filled >= capacity) return -1;
    const uint8_t byte = MoveToFront(mtf, symbol - 1);
    ++counts[byte];
    words[filled++] = byte;
  }
}

}  // namespace

bool ReadBlock(BitReader* reader, int level, Block* block) {
  block->stored_crc = reader->Get(32);
  block->randomised = reader->GetBit();
  block->origin = reader->Get(24);
  const int capacity = level * kBlockUnit;
  if (block->origin > static_cast<uint32_t>(capacity + 10)) return false;

  if (!block->tables) block->tables = std::make_unique<Tables>();
  Tables& t = *block->tables;
  if (!ReadTables(reader, &t)) return false;

  uint32_t* const words = block->words.Reserve(static_cast<size_t>(capacity));
  uint32_t counts[256] = {};

  BitCursor bits(reader);
  const int filled = DecodeSymbols(t, capacity, &bits, words, counts);
  bits.Store();
  if (filled < 0) return false;
  if (block->origin >= static_cast<uint32_t>(filled)) return false;
  block->length = filled;
  memcpy(block->counts, counts, sizeof(counts));
  return true;
}

}  // namespace bz2
