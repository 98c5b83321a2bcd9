/*
 * Tests the check that hashes stored bytes as they are read. A fake source hands out bytes that a
 * test can replace between reads, and a helper reads ranges through the check in pieces, much as a
 * decoder would. The first test shows that the order of reading does not matter when the bytes are
 * right; the second, that a change is caught whichever pass or part it falls in.
 */
#include "signing/stored_bytes_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "record_test_keys.h"

namespace {

// Stored bytes that a test may change between reads.
struct Source {
  std::string bytes;
  int reads = 0;
  // The function keeps a pointer to this object, so the Source must outlive the check and stay
  // where it is. In return, a later change to `bytes` shows in the next read.
  StoredBytesCheck::ReadFunction Function() {
    return [this](int offset, char* buffer, int size) {
      ++reads;
      // An offset past the end is an error, whereas one exactly at the end gives 0 bytes.
      if (offset < 0 || offset > static_cast<int>(bytes.size())) return -1;
      const int count = std::min(size, static_cast<int>(bytes.size()) - offset);
      memcpy(buffer, bytes.data() + offset, static_cast<size_t>(count));
      return count;
    };
  }
};

// Reads [from, to) through the check in pieces of `piece` bytes.
void ReadRange(StoredBytesCheck* check, int from, int to, int piece) {
  // Bounds `piece`: a larger value would let the read overrun the buffer.
  char buffer[4096];
  for (int offset = from; offset < to;) {
    const int got = check->Read(offset, buffer, std::min(piece, to - offset));
    // Leaves the helper on a failed read; the loop would otherwise never advance.
    ASSERT_GT(got, 0);
    offset += got;
  }
}

// The i / 13 term shifts the pattern, as i * 7 alone would repeat after 256 bytes and could hide a
// mix-up of offsets.
const std::string kStored = [] {
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7 + i / 13));
  return bytes;
}();

// In "three passes" the first two leave checkpoints at 3000 and 8000, and the last one is compared
// at both. In "again from the middle" the check itself reads the first 2000 bytes again before it
// goes on.
TEST(StoredBytesCheck, ReadPatternsOfTheRightBytesPass) {
  const SignedItem expected = TestItem("item", 0644, kStored);
  const struct {
    const char* label;
    std::vector<std::pair<int, int>> ranges;  // read in this order
  } cases[] = {
      {"whole, in order", {{0, 10000}}},
      {"nothing read: all hashed at the end", {}},
      {"stopped early: the tail is read at the end", {{0, 6000}}},
      {"a gap is read here", {{0, 1000}, {5000, 10000}}},
      {"read twice from the start", {{0, 7000}, {0, 10000}}},
      {"three passes", {{0, 3000}, {0, 8000}, {0, 10000}}},
      {"again from the middle", {{0, 7000}, {2000, 10000}}},
  };
  for (const auto& c : cases) {
    Source source{kStored};
    StoredBytesCheck check(expected, source.Function());
    for (const auto& [from, to] : c.ranges) ReadRange(&check, from, to, 1000);
    EXPECT_TRUE(check.Finish()) << c.label;
  }
}

TEST(StoredBytesCheck, BytesChangedAtAnyReadAreCaught) {
  const SignedItem expected = TestItem("item", 0644, kStored);
  std::string changed = kStored;
  // Lies within the first 6000 bytes, so the shorter first passes below cover it.
  changed[4500] ^= 0x10;
  {
    Source source{changed};
    StoredBytesCheck check(expected, source.Function());
    ReadRange(&check, 0, 10000, 1000);
    EXPECT_FALSE(check.Finish()) << "changed from the start";
  }
  {
    // The first pass hands out changed bytes, the second the right ones: the
    // decoder has used the changed ones, so the passes must disagree.
    Source source{changed};
    StoredBytesCheck check(expected, source.Function());
    ReadRange(&check, 0, 6000, 1000);
    // The second pass alone matches the expected digest; only the comparison at the checkpoint,
    // 6000, shows that the first pass was different.
    source.bytes = kStored;
    ReadRange(&check, 0, 10000, 1000);
    EXPECT_FALSE(check.Finish()) << "changed back between passes";
  }
  {
    // Right bytes first, changed ones on the second pass.
    Source source{kStored};
    StoredBytesCheck check(expected, source.Function());
    ReadRange(&check, 0, 6000, 1000);
    source.bytes = changed;
    ReadRange(&check, 0, 10000, 1000);
    EXPECT_FALSE(check.Finish()) << "changed between passes";
  }
  {
    // Changed only in the tail that the decoder never asked for.
    std::string tail = kStored;
    tail[9999] ^= 1;
    Source source{tail};
    StoredBytesCheck check(expected, source.Function());
    ReadRange(&check, 0, 9000, 1000);
    // Finish() reads the last 1000 bytes itself and so meets the change.
    EXPECT_FALSE(check.Finish()) << "tail";
  }
  {
    // The item should have 10000 bytes, so Finish() asks for more at offset 9000 and gets 0.
    Source source{kStored.substr(0, 9000)};
    StoredBytesCheck check(expected, source.Function());
    ReadRange(&check, 0, 9000, 1000);
    EXPECT_FALSE(check.Finish()) << "shorter";
  }
}

// The whole-buffer variant needs both the length and the digest to match.
TEST(StoredBytesCheck, WholeBuffersAreCompared) {
  const SignedItem expected = TestItem("item", 0644, kStored);
  EXPECT_TRUE(StoredBytesMatch(expected, kStored.data(), kStored.size()));
  EXPECT_FALSE(StoredBytesMatch(expected, kStored.data(), kStored.size() - 1));
  std::string changed = kStored;
  changed[0] ^= 1;
  EXPECT_FALSE(StoredBytesMatch(expected, changed.data(), changed.size()));
}

}  // namespace
