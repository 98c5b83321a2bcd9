#ifndef bz2_block_decoder_h__
#define bz2_block_decoder_h__

// The first stage of a block: its header fields and its Huffman-coded,
// move-to-front and run-length coded symbols, read into the column of last
// bytes of the sorted rotations (the Burrows-Wheeler vector).

#include <cstdint>
#include <memory>

#include "bit_reader.h"
#include "buffer.h"

namespace bz2 {

constexpr int kBlockUnit = 100000;  // bytes of block per level

struct Tables;

struct Block {
  Block();
  ~Block();

  uint32_t stored_crc = 0;
  bool randomised = false;
  uint32_t origin = 0;  // row of the original text among the sorted rotations
  int length = 0;       // bytes in the vector
  // The vector's bytes in the low 8 bits of each word (the rest is zero).
  Buffer<uint32_t> words;
  uint32_t counts[256] = {};
  std::unique_ptr<Tables> tables;  // scratch of ReadBlock
};

// Reads a block whose magic has been read, for a stream of `level` (1 to
// 9). False on damage, with the reader just past the bits that showed it.
bool ReadBlock(BitReader* reader, int level, Block* block);

}  // namespace bz2

#endif  // bz2_block_decoder_h__
