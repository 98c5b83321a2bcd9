// The block-parallel bzip2 decoder: the same bytes and the same status as
// the serial decoder for every stream, well-formed or not.

#include "bzip2_decoder.h"

#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status.h"
#include "test_files.h"

namespace {

// What one decoding gave. The output is kept for a failed status too, since the bytes written
// before an error are compared as well.
struct Decoded {
  int status;
  Bytes output;
};

// Serves the stream from memory. The lambda holds `stream` by reference, so the bytes must outlive
// the source. A read near the end returns a short count.
CompressedSource SourceOf(const Bytes& stream, int fail_at = -1) {
  CompressedSource source;
  source.length = static_cast<int>(stream.size());
  source.read = [&stream, fail_at](int offset, char* buffer, int size) {
    // The bytes asked for count, not those present: with fail_at 100, a read of 64 at offset 0
    // succeeds and one at offset 64 fails, since 128 > 100. A negative fail_at turns this off.
    if (fail_at >= 0 && offset + size > fail_at) return -1;
    const int left = static_cast<int>(stream.size()) - offset;
    const int count = size < left ? size : left;
    if (count > 0) memcpy(buffer, stream.data() + offset, static_cast<size_t>(count));
    return count;
  };
  return source;
}

Bytes ReadBack(FILE* file) {
  Bytes out = testsupport::ReadStream(file);
  fclose(file);
  return out;
}

// Sets no minimum stream length, so that short test streams are not kept from the parallel path.
// `planted` holds bit offsets into the stream, in the units of BlockStarts.
Bzip2DecodeOptions Parallel(int threads, std::vector<long long> planted = {}) {
  Bzip2DecodeOptions options;
  options.threads = threads;
  options.min_parallel_length = 0;
  options.planted_cuts = std::move(planted);
  return options;
}

Decoded Decode(const Bytes& stream, const Bzip2DecodeOptions& options, int fail_at = -1) {
  FILE* out = tmpfile();
  EXPECT_NE(out, nullptr);
  const int status = DecodeBzip2(SourceOf(stream, fail_at), out, options);
  return {status, ReadBack(out)};
}

Decoded DecodeSerially(const Bytes& stream, int fail_at = -1) {
  FILE* out = tmpfile();
  EXPECT_NE(out, nullptr);
  const int status = DecodeBzip2Serial(SourceOf(stream, fail_at), out);
  return {status, ReadBack(out)};
}

// Bit offsets of the block magics of a well-formed stream, found bit by bit.
std::vector<long long> BlockStarts(const Bytes& stream) {
  std::vector<long long> starts;
  const long long bits = static_cast<long long>(stream.size()) * 8;
  uint64_t window = 0;
  for (long long bit = 0; bit < bits; ++bit) {
    const int value = (static_cast<uint8_t>(stream[static_cast<size_t>(bit >> 3)]) >> (7 - (bit & 7))) & 1;
    // The last 48 bits read, the oldest highest. A block need not begin on a byte boundary, so the
    // window moves one bit at a time.
    window = ((window << 1) | static_cast<uint64_t>(value)) & ((uint64_t{1} << 48) - 1);
    // A match ends at `bit`: after the 4-byte header the first magic spans bits 32 to 79, and 79 -
    // 47 = 32. The bound is needed because the magic starts with zero bits, which a window not yet
    // full would supply by itself.
    if (bit >= 47 && window == 0x314159265359) starts.push_back(bit - 47);
  }
  return starts;
}

// Text with runs and repeats, so that blocks hold very different amounts.
Bytes MixedBytes(size_t size, uint32_t seed) {
  Bytes out;
  const Bytes noise = NoisyBytes(4096, seed);
  uint32_t state = seed;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    switch ((state >> 16) % 3) {
      case 0: out.append((state >> 8) % 300, static_cast<char>(state >> 24)); break;
      case 1: out.append("update archive item text, "); break;
      // The start is at most 2047 and the length at most 899, so the piece ends by 2946, within
      // the 4096 bytes of noise.
      default: out.append(noise, (state >> 4) % 2048, (state >> 12) % 900); break;
    }
  }
  out.resize(size);
  return out;
}

void ExpectLikeSerial(const Bytes& stream, const char* label, const Bzip2DecodeOptions& options,
                      int fail_at = -1) {
  const Decoded serial = DecodeSerially(stream, fail_at);
  const Decoded parallel = Decode(stream, options, fail_at);
  EXPECT_EQ(parallel.status, serial.status) << label;
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not the whole contents.
  EXPECT_TRUE(parallel.output == serial.output)
      << label << ": " << parallel.output.size() << " bytes against " << serial.output.size();
}

TEST(bzip2_decoder, RoundTripsEverySizeAndLevel) {
  // Sizes around the nominal bzip2 block sizes, 100,000 bytes per level: 100,000 at level 1 and
  // 500,000 at level 5.
  const size_t sizes[] = {0, 1, 999, 99999, 100000, 100001, 250000, 499999, 500001};
  int threads = 2;
  for (const int level : {1, 5}) {
    for (const size_t size : sizes) {
      for (const bool noisy : {true, false}) {
        const Bytes data = noisy ? NoisyBytes(size, static_cast<uint32_t>(size)) : MixedBytes(size, 3);
        // Toggled before each decoding, starting from 2: the noisy data is decoded with 8 threads,
        // the mixed data with 2.
        threads = threads == 2 ? 8 : 2;
        const Decoded got = Decode(Compress(data, level), Parallel(threads));
        EXPECT_EQ(got.status, kStatusOk) << size << " bytes at level " << level;
        EXPECT_TRUE(got.output == data) << size << " bytes at level " << level << ", " << threads
                                        << " threads";
      }
    }
  }
}

TEST(bzip2_decoder, LargestBlocks) {
  const Bytes data = MixedBytes(1900000, 8);
  const Decoded got = Decode(Compress(data, 9), Parallel(4));
  EXPECT_EQ(got.status, kStatusOk);
  EXPECT_TRUE(got.output == data);
}

TEST(bzip2_decoder, LongRunsDecodeToLargeBlocks) {
  // A block of runs decodes to many times its 100k: outputs grow as needed.
  Bytes data(3000000, 'a');
  // bzip2's first run-length step stores up to 255 equal bytes in 5, so these 3,000,000 bytes
  // shrink to about 59,000 and fit in a single 100k block.
  for (size_t i = 0; i < data.size(); i += 70000) data[i] = 'b';
  const Decoded got = Decode(Compress(data, 1), Parallel(4));
  EXPECT_EQ(got.status, kStatusOk);
  EXPECT_TRUE(got.output == data);
}

// Blocks that make more than a block may hold ahead are only checked ahead
// and decoded again at their turn: the same bytes, and the same errors
// and partial output as the serial decoder where they are damaged, cut
// short or cut by a chance magic.
TEST(bzip2_decoder, BlocksBeyondTheOutputCapDecodeAtTheirTurn) {
  Bytes data(3000000, 'a');
  for (size_t i = 0; i < data.size(); i += 70000) data[i] = 'b';
  const Bytes mixed = MixedBytes(400000, 4);
  const Bytes stream = Compress(data + mixed + data, 1);
  Bzip2DecodeOptions capped = Parallel(4);
  // 65,536 bytes, less than a full level 1 block decodes to, so the blocks of mixed data pass the
  // cap as well as those of long runs.
  capped.block_output_cap = 64 << 10;
  const Decoded got = Decode(stream, capped);
  EXPECT_EQ(got.status, kStatusOk);
  EXPECT_TRUE(got.output == data + mixed + data);
  const std::vector<long long> starts = BlockStarts(stream);
  ASSERT_GE(starts.size(), 4u);
  Bytes damaged = stream;
  damaged[static_cast<size_t>(starts[1] / 8) + 40] ^= 0x10;
  ExpectLikeSerial(damaged, "damaged large block", capped);
  ExpectLikeSerial(stream.substr(0, static_cast<size_t>(starts[2] / 8) + 20), "cut short", capped);
  capped.planted_cuts = {starts[1] + 2000};
  ExpectLikeSerial(stream, "chance magic in a large block", capped);
  // ExpectLikeSerial would also pass if both decoders failed; the stream itself is intact, so
  // success is required too.
  EXPECT_EQ(Decode(stream, capped).status, kStatusOk);
}

TEST(bzip2_decoder, OnlyTheFirstOfSeveralStreamsIsDecoded) {
  const Bytes first = MixedBytes(450000, 5);
  const Bytes second = NoisyBytes(300000, 6);
  // The second stream has block magics of its own, which a search of the input can find but whose
  // blocks must not reach the output.
  const Bytes streams = Compress(first, 1) + Compress(second, 1);
  const Decoded got = Decode(streams, Parallel(4));
  EXPECT_EQ(got.status, kStatusOk);
  EXPECT_TRUE(got.output == first);
  ExpectLikeSerial(streams, "two streams", Parallel(4));
  ExpectLikeSerial(Compress(first, 1) + "trailing bytes", "trailing bytes", Parallel(3));
}

TEST(bzip2_decoder, ChanceMagicsInsideBlocksAreJoinedAway) {
  const Bytes data = MixedBytes(700000, 9);
  const Bytes stream = Compress(data, 1);
  const std::vector<long long> starts = BlockStarts(stream);
  ASSERT_GE(starts.size(), 4u);
  // 5000 bits, or 625 bytes, into the second block. The cuts go in through the options and leave
  // the stream intact, so each case must still give the full data.
  const long long inside = starts[1] + 5000;
  const struct {
    const char* label;
    std::vector<long long> cuts;
  } cases[] = {
      {"one cut in the second block", {inside}},
      {"two cuts in one block", {inside, inside + 777}},
      {"cut right after a block's magic", {starts[2] + 1}},
      {"cut in the last block", {starts.back() + 100}},
      {"cuts in every block", {starts[0] + 90, starts[1] + 333, starts[2] + 4444, starts[3] + 55}},
      {"cuts one bit apart", {inside, inside + 1, inside + 2}},
  };
  for (const auto& c : cases) {
    const Decoded got = Decode(stream, Parallel(3, c.cuts));
    EXPECT_EQ(got.status, kStatusOk) << c.label;
    EXPECT_TRUE(got.output == data) << c.label;
  }
  // More chance cuts in one block than are joined: the serial decoder takes over.
  std::vector<long long> many;
  for (int i = 1; i <= 20; ++i) many.push_back(inside + i * 100);
  const Decoded got = Decode(stream, Parallel(3, many));
  EXPECT_EQ(got.status, kStatusOk);
  EXPECT_TRUE(got.output == data);
}

// Writes the 48 bits of `magic` into `stream` at bit `at`.
void PlantMagic(Bytes* stream, long long at, uint64_t magic) {
  for (int i = 0; i < 48; ++i) {
    const long long bit = at + i;
    auto& byte = reinterpret_cast<uint8_t&>((*stream)[static_cast<size_t>(bit >> 3)]);
    // Bit 0 is the highest of its byte: bit 11 gives byte 1 and mask 0x80 >> 3 = 0x10.
    // Neighbouring bits stay as they were when the magic is not byte-aligned.
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
    if ((magic >> (47 - i)) & 1) {
      byte |= mask;
    } else {
      byte &= static_cast<uint8_t>(~mask);
    }
  }
}

TEST(bzip2_decoder, DamageFailsAndWritesAsTheSerialDecoder) {
  const Bytes data = MixedBytes(800000, 12);
  const Bytes stream = Compress(data, 1);
  const std::vector<long long> starts = BlockStarts(stream);
  ASSERT_GE(starts.size(), 5u);
  const size_t third_block = static_cast<size_t>(starts[2] / 8);
  struct Damage {
    const char* label;
    size_t byte;
  };
  const Damage flips[] = {
      {"header level", 3},
      {"first block's magic", 5},
      {"first block's CRC", 8},
      {"first block's data", 200},
      {"third block's magic", third_block + 1},
      {"third block's data", third_block + 3000},
      {"last block's data", static_cast<size_t>(starts.back() / 8) + 500},
      {"end magic", stream.size() - 8},
      {"stream CRC", stream.size() - 3},
  };
  for (const Damage& d : flips) {
    Bytes bad = stream;
    // Flipping two bits is sure to change the byte: the level digit '1' (0x31) becomes 0x10, which
    // is no level.
    bad[d.byte] = static_cast<char>(bad[d.byte] ^ 0x21);
    ExpectLikeSerial(bad, d.label, Parallel(4));
    EXPECT_EQ(Decode(bad, Parallel(4)).status, kStatusBadData) << d.label;
  }
  // Magics planted into block data: real cuts of a corrupt block.
  for (const uint64_t magic : {uint64_t{0x314159265359}, uint64_t{0x177245385090}}) {
    Bytes bad = stream;
    // The first value is bzip2's block magic, the second its end-of-stream magic. Unlike
    // planted_cuts, this changes the stream's bytes, so the serial decoder meets the damage too.
    PlantMagic(&bad, starts[1] + 3001, magic);
    ExpectLikeSerial(bad, "planted magic", Parallel(4));
    EXPECT_EQ(Decode(bad, Parallel(4)).status, kStatusBadData);
  }
  Bytes no_crc = stream;  // the stream CRC of another stream
  no_crc.replace(no_crc.size() - 5, 4, "\x12\x34\x56\x78");
  ExpectLikeSerial(no_crc, "wrong stream CRC", Parallel(2));
}

TEST(bzip2_decoder, TruncatedStreamsAndReadErrorsFailAsTheSerialDecoder) {
  const Bytes stream = Compress(MixedBytes(600000, 21), 1);
  const std::vector<long long> starts = BlockStarts(stream);
  // From inside the header to the last byte. Dropping one byte is enough to fail: padding takes at
  // most 7 bits, so the last byte still holds part of the stream CRC.
  const size_t cuts[] = {3,
                         6,
                         static_cast<size_t>(starts[1] / 8),
                         static_cast<size_t>(starts[1] / 8) + 1,
                         static_cast<size_t>(starts.back() / 8) + 40,
                         stream.size() - 9,
                         stream.size() - 4,
                         stream.size() - 1};
  for (const size_t cut : cuts) {
    const std::string label = "cut at " + std::to_string(cut);
    ExpectLikeSerial(stream.substr(0, cut), label.c_str(), Parallel(4));
    EXPECT_EQ(Decode(stream.substr(0, cut), Parallel(4)).status, kStatusBadData) << label;
  }
  // Here the source returns -1 instead of running short, and the status must tell the two apart: a
  // read error, not bad data.
  for (const int fail_at : {100, 20000, static_cast<int>(stream.size()) - 2}) {
    ExpectLikeSerial(stream, "read error", Parallel(4), fail_at);
    EXPECT_EQ(Decode(stream, Parallel(4), fail_at).status, kStatusRead);
  }
  // Not a stream at all, and the header alone.
  ExpectLikeSerial(Bytes(5000, 'x'), "no stream", Parallel(4));
  ExpectLikeSerial("BZh9", "header alone", Parallel(4));
}

TEST(bzip2_decoder, AFullOutputIsAWriteError) {
  // Writes to /dev/full fail with ENOSPC. It is a special device, so the test is skipped where it
  // cannot be opened.
  FILE* full = fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  const Bytes stream = Compress(NoisyBytes(500000, 4), 1);
  EXPECT_EQ(DecodeBzip2(SourceOf(stream), full, Parallel(4)), kStatusWrite);
  fclose(full);
}

TEST(bzip2_decoder, ThreadsFollowTheCpuAffinity) {
  const int threads = Bzip2DecodeThreads();
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 8);
  cpu_set_t old_set;
  ASSERT_EQ(sched_getaffinity(0, sizeof old_set, &old_set), 0);
  // Finds the lowest CPU this thread may use; CPU 0 may be outside its set.
  int first = 0;
  while (!CPU_ISSET(first, &old_set)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // A count remembered from the first call would fail here on a machine with several CPUs. EXPECT,
  // unlike ASSERT, lets the test go on to restore the old set.
  EXPECT_EQ(Bzip2DecodeThreads(), 1);
  sched_setaffinity(0, sizeof old_set, &old_set);
}

}  // namespace
