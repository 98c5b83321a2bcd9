// The suffix array built on several threads is the one libdivsufsort builds
// on one, on texts that stress each step: no or few LMS positions, long runs,
// periods, random bytes, and sizes around the edges of the 64-bit words, of
// the pieces the threads share and of the blocks (64 Ki entries and more)
// that the placing passes read ahead.

#include "suffix_array.h"

#include <divsufsort.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "binary_like.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::vector<int32_t> LibrarySuffixArray(const Bytes& text) {
  std::vector<int32_t> sa(text.size() + 1);
  if (!text.empty()) {
    EXPECT_EQ(0, divsufsort(text.data(), sa.data(), static_cast<int32_t>(text.size())));
  }
  sa.resize(text.size());
  return sa;
}

Bytes Random(size_t size, int alphabet, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng() % alphabet);
  return bytes;
}

Bytes Periodic(size_t size, const std::string& period) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<unsigned char>(period[i % period.size()]);
  return bytes;
}

// Zero padding with a few bytes between, like sections of a binary.
Bytes Padded(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size, 0);
  for (size_t i = 0; i < size; i++) {
    if (i % 4096 >= 4000) bytes[i] = static_cast<unsigned char>(rng());
  }
  return bytes;
}

struct TextCase {
  std::string name;
  std::function<Bytes()> make;
};

std::vector<TextCase> Cases() {
  std::vector<TextCase> cases = {
      {"empty", [] { return Bytes(); }},
      {"one byte", [] { return Bytes{7}; }},
      {"two equal bytes", [] { return Bytes{7, 7}; }},
      {"rising", [] { return Bytes{1, 2, 3, 4, 5}; }},
      {"falling", [] { return Bytes{5, 4, 3, 2, 1}; }},
      {"all zero", [] { return Bytes(100000, 0); }},
      {"all 0xff", [] { return Bytes(70000, 0xff); }},
      {"ab period", [] { return Periodic(20001, "ab"); }},
      {"abcab period", [] { return Periodic(20003, "abcab"); }},
      {"ba period", [] { return Periodic(4097, "ba"); }},
      {"long period", [] { return Periodic(40000, std::string("xyz\0\0\0\1q", 8) + "abcabcabcx"); }},
      {"zero padding", [] { return Padded(50000, 3); }},
      {"binary-like", [] { return MakeBinaryLike(11, 60000, {}); }},
      {"text of two bytes", [] { return Random(30000, 2, 5); }},
      {"random", [] { return Random(420000, 256, 6); }},
  };
  for (size_t size : {63u, 64u, 65u, 127u, 128u, 129u, 65535u, 65536u, 65537u}) {
    cases.push_back({"random of " + std::to_string(size), [size] { return Random(size, 4, size); }});
  }
  // Every small text over two letters: all shapes of runs and types.
  for (size_t size = 1; size <= 8; size++) {
    for (unsigned bits = 0; bits < (1u << size); bits++) {
      cases.push_back({"small " + std::to_string(size) + "/" + std::to_string(bits), [size, bits] {
                         Bytes bytes(size);
                         for (size_t i = 0; i < size; i++) bytes[i] = (bits >> i) & 1 ? 'b' : 'a';
                         return bytes;
                       }});
    }
  }
  return cases;
}

TEST(updiff_suffix_array, ParallelEqualsLibraryOnTrickyTexts) {
  for (const TextCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes text = c.make();
    const std::vector<int32_t> expected = LibrarySuffixArray(text);
    // Larger texts on one count of threads, to keep the sanitized run short.
    const std::vector<int> counts = text.size() < 4096 ? std::vector<int>{1, 2, 3, 8} : std::vector<int>{3};
    for (const int threads : counts) {
      std::vector<int32_t> sa(text.size() + 1, -7);
      ASSERT_TRUE(SortSuffixesInParallel(text.data(), static_cast<int32_t>(text.size()), sa.data(),
                                         threads));
      sa.resize(text.size());
      ASSERT_TRUE(sa == expected) << threads << " threads";
    }
  }
}

// Past a megabyte the build takes the threads.
TEST(updiff_suffix_array, BuildUsesEitherWayWithTheSameResult) {
  const Bytes text = MakeBinaryLike(12, (1 << 20) + 5, {});
  const std::vector<int32_t> expected = LibrarySuffixArray(text);
  for (const int threads : {1, 4}) {
    std::vector<int32_t> sa(text.size());
    ASSERT_TRUE(BuildSuffixArray(text.data(), static_cast<int32_t>(text.size()), sa.data(), threads));
    EXPECT_TRUE(sa == expected) << threads << " threads";
  }
}

}  // namespace
