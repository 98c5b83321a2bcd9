// The stream compressed block by block on three threads is byte for byte
// the one libbz2 makes on one, and libbz2 decodes it to the input: inputs
// with blocks ending inside runs, runs cut at 255, runs of four (which grow
// in the run-length step) and several blocks.

#include "bzip2_parallel.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "binary_like.h"
#include "status.h"

namespace {

using Bytes = std::vector<unsigned char>;

// bzip2's block at level 9 takes this many bytes after its run-length step.
constexpr size_t kBlock = 899981;

Bytes LibraryStream(const Bytes& data) {
  static char empty = 0;
  Bytes out(data.size() + data.size() / 100 + 600);
  unsigned int size = static_cast<unsigned int>(out.size());
  char* source = data.empty() ? &empty : reinterpret_cast<char*>(const_cast<unsigned char*>(data.data()));
  EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source,
                                            static_cast<unsigned int>(data.size()), 9, 0, 0));
  out.resize(size);
  return out;
}

Bytes Decoded(const Bytes& stream, size_t expected_size) {
  Bytes out(expected_size + 1);
  unsigned int size = static_cast<unsigned int>(out.size());
  EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                              reinterpret_cast<char*>(const_cast<unsigned char*>(stream.data())),
                                              static_cast<unsigned int>(stream.size()), 0, 0));
  out.resize(size);
  return out;
}

Bytes Pattern(size_t size, unsigned seed, const std::function<bool(size_t)>& plain) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = plain(i) ? 0 : static_cast<unsigned char>(rng());
  return bytes;
}

TEST(updiff_bzip2_parallel, SameStreamAsTheLibraryAndDecodesToTheInput) {
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"one byte", {42}},
      {"random, two blocks", Pattern(kBlock + 5000, 1, [](size_t) { return false; })},
      {"zeros", Bytes(2 * kBlock, 0)},
      {"runs of four", Pattern(kBlock + 5000, 2, [](size_t i) { return i % 9 < 4; })},
      {"runs of 260", Pattern(3 * kBlock, 3, [](size_t i) { return i % 300 < 260; })},
      {"program image", MakeBinaryLike(4, kBlock + 5000, {})},
  };
  // A run of zeros across the end of the first block, at offsets near it.
  for (const size_t shift : {0, 1, 2, 7}) {
    cases.push_back({"run at the block end + " + std::to_string(shift),
                     Pattern(kBlock + 100, 4, [shift](size_t i) {
                       return i >= kBlock - 20 + shift && i < kBlock + 10 + shift;
                     })});
  }
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    Bytes stream = {1, 2, 3};
    ASSERT_EQ(kStatusOk, Bzip2CompressParallel(data.data(), data.size(), 3, &stream));
    EXPECT_TRUE(stream == LibraryStream(data));
    EXPECT_TRUE(Decoded(stream, data.size()) == data);
  }
}

}  // namespace
