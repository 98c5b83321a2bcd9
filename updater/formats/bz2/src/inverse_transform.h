#ifndef bz2_inverse_transform_h__
#define bz2_inverse_transform_h__

// The last two stages of a block: the inverse Burrows-Wheeler transform of
// its vector, and the expansion of the runs that the encoder wrote as four
// bytes and a count.

#include <cstddef>
#include <cstdint>
#include "block_decoder.h"
#include "buffer.h"

namespace bz2 {

// Writes the block's text (block->length bytes) to `text` and returns the
// byte that a walk one step further would give. The words of `block` get
// the links; `scratch` is space for pieces of the walk.
uint8_t InvertTransform(Block* block, Buffer<uint8_t>* scratch, uint8_t* text);

// Expands runs of `text` from `*at` on into `out` until the text ends or
// fewer than kMaxExpansion bytes of `room` are left; advances `*at` and
// returns the bytes written. Four equal bytes at the very end take `after`
// as their count and set `*countless` (the reference decoder reads on into
// the walk's next byte for it, and then reports damage).
constexpr size_t kMaxExpansion = 4 + 255;
size_t ExpandRuns(const uint8_t* text, int size, uint8_t after, int* at, uint8_t* out, size_t room,
                  bool* countless);

}  // namespace bz2

#endif  // bz2_inverse_transform_h__
