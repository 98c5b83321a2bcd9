// Our decoder against libbz2, both driven as the archive reader drives a
// decoder: same bytes and same status on good, damaged, truncated and
// unreadable streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bz2/stream_decoder.h"
#include "crc32_bzip2.h"
#include "reference.h"

namespace {

using bz2test::BlockSpec;
using bz2test::BuildStream;
using bz2test::Compress;
using bz2test::Conditions;
using bz2test::DecodeWithLibbz2;
using bz2test::DecodeWithOurs;
using bz2test::Decoded;

// The fixed seed gives the same bytes on each run, so a failure repeats. An `alphabet` of 3 gives
// only the byte values 0, 1 and 2.
std::string RandomBytes(size_t size, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() % static_cast<uint32_t>(alphabet));
  return s;
}

std::string Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ", "update ", "file ", "of ", "a ", "library\n", "version ", "0.1.2 "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += kWords[rng() % 8];
  // The loop adds whole words and can pass `size`, so the last word is cut to land on it exactly.
  s.resize(size);
  return s;
}

// Runs of every length around the run-length coder's edges (4, 4 + 255).
std::string Runs() {
  std::string s;
  // One count byte carries a run of 4 + 255 = 259 bytes at most, so 260 has to be split in two,
  // and 263 leaves four more bytes, which need a count of their own.
  const int lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261,
                         262, 263, 264, 300, 511, 512, 513, 514, 1000, 4096};
  char byte = 'a';
  for (int length : lengths) {
    s.append(static_cast<size_t>(length), byte);
    // Switching bytes keeps neighbouring runs apart; with a single byte the lengths 1 and 2 would
    // merge into a run of 3.
    byte = byte == 'a' ? 'b' : 'a';
  }
  return s;
}

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

std::string AllBytes() {
  std::string s;
  // Three rounds put all 256 values in use with no two equal neighbours (255 is followed by 0), so
  // nothing here is a run.
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  }
  return s;
}

// Bytes are compared even when both decoders fail: what came out before the failure has to match
// too. An ASSERT leaves only this function, so a caller's loop goes on to its next stream.
void ExpectSame(const std::string& stream, const Conditions& conditions = {}) {
  const Decoded want = DecodeWithLibbz2(stream, conditions);
  const Decoded got = DecodeWithOurs(stream, conditions);
  ASSERT_EQ(static_cast<int>(want.status), static_cast<int>(got.status)) << "stream of " << stream.size();
  ASSERT_EQ(want.bytes.size(), got.bytes.size());
  ASSERT_TRUE(want.bytes == got.bytes);
}

struct Shape {
  const char* name;
  std::string data;
  int level;
};

// A level of n allows about n * 100,000 run-length coded bytes per block. The 400,000 bytes at
// level 1 therefore span several blocks, while the 1 << 20 equal bytes shrink to some 20,000 and
// fit one block at level 2.
std::vector<Shape> Shapes() {
  return {
      {"empty", "", 9},
      {"one byte", "x", 9},
      {"one zero byte", std::string(1, '\0'), 1},
      {"runs", Runs(), 9},
      {"runs at level 1", Runs() + Runs(), 1},
      {"all byte values", AllBytes(), 5},
      {"random", RandomBytes(70000, 1), 9},
      {"few symbols", RandomBytes(50000, 2, 3), 6},
      {"text", Text(90000, 3), 9},
      {"several blocks", Text(250000, 4) + RandomBytes(150000, 5), 1},
      {"one long run", std::string(1 << 20, 'z'), 2},
      {"periodic", Repeat("0123456789", 30000), 9},
      {"periodic runs", Repeat("aaaabbbbbbbb", 20000), 9},
      {"zeros and noise", std::string(120000, '\0') + RandomBytes(1000, 6) + std::string(120000, '\0'), 1},
  };
}

// The result is held against the data that was compressed, not against libbz2's decoding of it.
TEST(Bz2StreamDecoder, DecodesEveryShapeAtEveryLevelAsLibbz2Does) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string stream = Compress(shape.data, shape.level);
    const Decoded got = DecodeWithOurs(stream);
    EXPECT_EQ(got.status, bz2::Status::kOk);
    EXPECT_TRUE(got.bytes == shape.data);
  }
  // About 61,000 bytes, which fit one block even at level 1, so the levels differ in the block
  // size they announce and not in how the data is cut.
  const std::string data = Text(30000, 7) + Runs() + RandomBytes(20000, 8);
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE(level);
    const Decoded got = DecodeWithOurs(Compress(data, level));
    EXPECT_EQ(got.status, bz2::Status::kOk);
    EXPECT_TRUE(got.bytes == data);
  }
}

// The tail includes a complete second stream; decoding it as well would add an "x" to the output.
TEST(Bz2StreamDecoder, IgnoresBytesAfterTheStream) {
  const std::string data = Text(5000, 9);
  const Decoded got = DecodeWithOurs(Compress(data, 9) + "trailing bytes" + Compress("x", 1));
  EXPECT_EQ(got.status, bz2::Status::kOk);
  EXPECT_TRUE(got.bytes == data);
}

TEST(Bz2StreamDecoder, FailsLikeLibbz2OnEveryTruncation) {
  // Every length of a small stream of two blocks; sampled lengths of larger ones.
  const std::string small = Compress(Runs() + RandomBytes(300, 10) + AllBytes(), 1);
  // Starts with the empty input and stops one byte short of the whole stream.
  for (size_t cut = 0; cut < small.size(); ++cut) ExpectSame(small.substr(0, cut));
  // With several blocks, a cut can come after whole blocks have been decoded, and their output has
  // to agree as well.
  const std::string blocks = Compress(Text(300000, 11) + RandomBytes(120000, 12), 1);
  std::mt19937 rng(13);
  for (int i = 0; i < 60; ++i) ExpectSame(blocks.substr(0, rng() % blocks.size()));
}

TEST(Bz2StreamDecoder, FailsOrDecodesLikeLibbz2OnDamage) {
  const std::vector<std::string> streams = {
      Compress(Text(20000, 14), 1),
      Compress(Runs() + AllBytes(), 9),
      Compress(Text(150000, 15) + RandomBytes(70000, 16), 1),
  };
  std::mt19937 rng(17);
  for (const std::string& stream : streams) {
    // Every bit of the headers and the first tables, then bits and bytes anywhere.
    for (size_t bit = 0; bit < std::min<size_t>(stream.size() * 8, 400); ++bit) {
      std::string damaged = stream;
      // Bits count from the most significant, as in the stream: bit 10 is mask 0x20 of byte 1.
      damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (0x80 >> (bit % 8)));
      ExpectSame(damaged);
    }
    for (int i = 0; i < 100; ++i) {
      std::string damaged = stream;
      const size_t at = rng() % stream.size();
      // Odd rounds flip one bit, even rounds put in a random byte. That byte may equal the old
      // one; the check still holds, since it asks for agreement and not for failure.
      damaged[at] = static_cast<char>(i % 2 ? damaged[at] ^ (1 << (rng() % 8)) : static_cast<char>(rng()));
      ExpectSame(damaged);
    }
  }
}

TEST(Bz2StreamDecoder, StopsLikeLibbz2WhenReadsFail) {
  const std::string stream = Compress(Text(200000, 18) + RandomBytes(30000, 19), 1);
  std::mt19937 rng(20);
  for (int i = 0; i < 40; ++i) {
    Conditions conditions;
    // The first five limits (0, 1024, up to 4096) fall on the edges of the 1024-byte input buffer;
    // the others fall anywhere in the stream.
    conditions.readable = i < 5 ? i * 1024 : static_cast<long long>(rng() % stream.size());
    ExpectSame(stream, conditions);
  }
}

TEST(Bz2StreamDecoder, ReportsAFailedWrite) {
  const std::string data = Text(100000, 21);
  Conditions conditions;
  conditions.writable = 50000;
  const Decoded got = DecodeWithOurs(Compress(data, 9), conditions);
  EXPECT_EQ(got.status, bz2::Status::kWriteFailed);
  EXPECT_LE(got.bytes.size(), 50000u);
  // How much was written before the refusal is left open, but it must be a prefix of the data.
  EXPECT_TRUE(data.compare(0, got.bytes.size(), got.bytes) == 0);
}

TEST(Bz2StreamDecoder, DecodesWholeBuffersOnlyWhenAllChecksMatch) {
  const std::string data = Text(150000, 28) + RandomBytes(20000, 29);
  const std::string stream = Compress(data, 1);
  std::vector<char> out;
  ASSERT_TRUE(bz2::DecodeBuffer(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), &out));
  EXPECT_TRUE(std::string(out.begin(), out.end()) == data);
  std::string damaged = stream;
  damaged[stream.size() / 2] = static_cast<char>(damaged[stream.size() / 2] ^ 4);
  EXPECT_FALSE(bz2::DecodeBuffer(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), &out));
  // `out` still held the whole data from the successful call above, so this shows that a failure
  // empties it.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(bz2::DecodeBuffer(reinterpret_cast<const uint8_t*>(stream.data()), stream.size() - 1, &out));
  EXPECT_FALSE(bz2::DecodeBuffer(nullptr, 0, &out));
  // The output limit is inclusive: one byte less than the data is refused, and exactly its size is
  // accepted below.
  EXPECT_FALSE(bz2::DecodeBuffer(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), &out,
                                 data.size() - 1));
  EXPECT_TRUE(bz2::DecodeBuffer(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), &out, data.size()));
}

// One decoder kept through streams of every level, large blocks before
// small ones, damaged and cut streams between good ones: what an earlier
// stream left in its buffers never shows in a later one's result.
TEST(Bz2StreamDecoder, KeptDecoderCarriesNothingFromStreamToStream) {
  std::vector<std::string> streams;
  for (const Shape& shape : Shapes()) streams.push_back(Compress(shape.data, shape.level));
  const std::string large = Compress(Text(400000, 30) + RandomBytes(200000, 31), 9);
  const std::string small = Compress(Runs(), 1);
  std::mt19937 rng(32);
  for (int i = 0; i < 12; ++i) {
    streams.push_back(large);
    std::string damaged = i % 2 ? large : small;
    // The first 10 bytes, the stream header and the first block's magic, stay whole, so the
    // decoder gets into the stream before it meets the damage.
    const size_t at = 10 + rng() % (damaged.size() - 10);
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (rng() % 8)));
    streams.push_back(damaged);
    streams.push_back(large.substr(0, rng() % large.size()));
    streams.push_back(small);
  }
  // The last field moves the block's origin by one, so the walk through the block starts at the
  // wrong place.
  streams.push_back(BuildStream({BlockSpec{Text(300, 33), false, 2, 0, 0, false, 1}}));
  bz2::StreamDecoder kept;
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    const Decoded want = DecodeWithLibbz2(streams[i]);
    const Decoded got = DecodeWithOurs(streams[i], {}, &kept);
    ASSERT_EQ(static_cast<int>(want.status), static_cast<int>(got.status));
    ASSERT_TRUE(want.bytes == got.bytes);
    // Streams were added in groups of four, so a release every ninth stream follows a different
    // kind of stream each time.
    if (i % 9 == 8) kept.Release();  // and after letting go of its buffers
  }
}

// Streams written bit by bit: corners libbz2's encoder never writes.
TEST(Bz2StreamDecoder, DecodesOddBlocksAsLibbz2Does) {
  auto block = [](std::string text) {
    BlockSpec spec;
    spec.text = std::move(text);
    return spec;
  };
  std::vector<std::vector<BlockSpec>> cases;
  cases.push_back({block("abcaaaa")});                   // ends after four equal bytes, no count
  cases.push_back({block("xaaaa\xff" "aaaa\x00zz")});   // largest and smallest counts
  // In the first block the fifth byte is a count: 'a' is 97, so it stands for 4 + 97 = 101 bytes.
  cases.push_back({block("aaaaa"), block("aaaa"), block("a")});
  BlockSpec randomised = block(Text(3000, 22));
  randomised.randomised = true;
  cases.push_back({randomised});
  randomised.text = "abcaaaa";
  cases.push_back({randomised});
  // Each five bytes of 'q' read as four and a count of 113, so the 2000 give 400 * 117 = 46,800
  // bytes before the run of 'r'.
  std::string countless(2000, 'q');
  countless += "rrrr";
  cases.push_back({block(countless)});  // the walk's next byte as the count
  BlockSpec six = block(Text(500, 23));
  six.groups = 6;
  six.table_length = 20;  // incomplete codes of the longest length
  cases.push_back({six});
  BlockSpec extra = block(Text(400, 24));
  extra.extra_selectors = 3;
  cases.push_back({extra});
  BlockSpec many = block("ab");
  // A selector serves 50 symbols and a block holds 900,000 bytes at most, so little more than
  // 18,000 can ever be used.
  many.extra_selectors = 18010;  // more selectors than any block may use
  cases.push_back({many});
  BlockSpec bad_crc = block(Text(2000, 25));
  bad_crc.wrong_crc = true;
  // The good block goes first, so there is output to compare before the CRC fails.
  cases.push_back({block(Text(3000, 26)), bad_crc});
  // The last offset lies beyond a 300-byte block whatever its true origin is.
  for (long long offset : {1, 5, 100, 1000000}) {
    BlockSpec origin = block(Text(300, 27));
    origin.origin_offset = offset;
    cases.push_back({origin});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string stream = BuildStream(cases[i]);
    ExpectSame(stream);
    for (size_t cut = 0; cut < stream.size(); cut += 7) ExpectSame(stream.substr(0, cut));
  }
}

}  // namespace

// The block CRC is the patch format's CRC-32/BZIP2: its fast ways match the
// stream format's bit-by-bit definition, whole and taken in uneven runs.
TEST(Bz2StreamDecoder, BlockCrcIsCrc32Bzip2) {
  std::mt19937 random(9);
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{64}, size_t{200}, size_t{4099}}) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // The functions take and return the running value, so the caller starts from all ones and
    // inverts at the end. For no bytes this gives ~0xFFFFFFFF = 0.
    EXPECT_EQ(~Crc32Bzip2(0xFFFFFFFFu, bytes, size), bz2test::FormatCrc(data)) << size;
    EXPECT_EQ(~Crc32Bzip2Tables(0xFFFFFFFFu, bytes, size), bz2test::FormatCrc(data)) << size;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 0; at < size;) {
      // A run is 1 to 97 bytes, never zero, so the loop always moves on; the minimum makes the
      // last one end at `size`.
      const size_t run = std::min<size_t>(size - at, 1 + random() % 97);
      // The value goes into the next call as it is; inverting it between runs would break the
      // chain.
      crc = Crc32Bzip2(crc, bytes + at, run);
      at += run;
    }
    EXPECT_EQ(~crc, bz2test::FormatCrc(data)) << size;
  }
}
