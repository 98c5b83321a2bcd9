#ifndef tools_updiff_testdata_binary_like_h__
#define tools_updiff_testdata_binary_like_h__

// Generated file contents for tests and benchmarks of the patch maker.
//
// MakeBinaryLike builds a deterministic imitation of a program image: code
// records (a skewed alphabet of opcodes with 32-bit relative call operands
// that point at other records), pointer tables (absolute addresses) and
// string tables. Two calls with the same seed and different edits give two
// "releases": records inserted or deleted, and every address that points
// past a change moves with it, as after relinking.

#include <cstddef>
#include <cstdint>
#include <vector>

struct BinaryLikeEdit {
  double where;      // position in the image, 0 (start) to 1 (end)
  int inserted;      // records inserted there
  int deleted;       // records deleted from there on
};

std::vector<unsigned char> MakeBinaryLike(uint32_t seed, size_t approx_size,
                                          const std::vector<BinaryLikeEdit>& edits);

// `size` uniformly random bytes.
std::vector<unsigned char> MakeRandomBytes(uint32_t seed, size_t size);

// `edit_count` scattered edits over the whole image (insertions of 1 to 3
// records, some with a deletion), for "a release with small changes".
std::vector<BinaryLikeEdit> MakeScatteredEdits(uint32_t seed, int edit_count);

#endif  // tools_updiff_testdata_binary_like_h__
