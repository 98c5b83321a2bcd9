#ifndef bz2_randomise_h__
#define bz2_randomise_h__

// Blocks marked "randomised" (written by early encoders to avoid slow sorts)
// have the lowest bit of some of their bytes flipped, before the final
// run-length decoding, at gaps that a fixed table of 512 numbers gives.

#include <cstdint>

namespace bz2 {

// Undoes the flips in the `size` bytes of one block's inverse transform.
void Unrandomise(uint8_t* bytes, int size);

}  // namespace bz2

#endif  // bz2_randomise_h__
