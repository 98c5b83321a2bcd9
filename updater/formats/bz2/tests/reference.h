#ifndef bz2_tests_reference_h__
#define bz2_tests_reference_h__

// The reference side of the tests and the fuzz target: libbz2 driven the way
// the archive reader's extraction loop drives it (1024-byte input and output
// buffers, a failing step's output dropped), our decoder driven the same way
// from the same bytes, and streams made by libbz2 or written bit by bit.

#include <cstdint>
#include <string>
#include <vector>

#include "bz2/stream_decoder.h"

namespace bz2test {

struct Decoded {
  bz2::Status status = bz2::Status::kOk;
  std::string bytes;
  bool operator==(const Decoded& other) const { return status == other.status && bytes == other.bytes; }
};

// How the input and output behave: reads fail from `readable` bytes on (or
// never when negative); the output takes `writable` bytes at most (or any
// number when negative), refusing the write that would pass it.
struct Conditions {
  long long readable = -1;
  long long writable = -1;
};

Decoded DecodeWithLibbz2(const std::string& stream, const Conditions& conditions = {});
// With a `decoder`, through it (its buffers kept from earlier streams);
// otherwise through a decoder of its own.
Decoded DecodeWithOurs(const std::string& stream, const Conditions& conditions = {},
                       bz2::StreamDecoder* decoder = nullptr);

std::string Compress(const std::string& data, int level);

// Writes bits most significant first.
class BitWriter {
 public:
  void Put(uint64_t value, int count);
  void PutByte(uint8_t byte) { Put(byte, 8); }
  std::string Finish();  // pads the last byte with zeros

 private:
  std::string mBytes;
  uint64_t mAcc = 0;
  int mCount = 0;
};

// One block built from its text (the bytes before the final run-length
// decoding), with knobs for the odd corners of the format.
struct BlockSpec {
  std::string text;       // at least one byte
  bool randomised = false;
  int groups = 2;         // 2 to 6 tables
  int table_length = 0;   // every code this long (0: lengths that fit the symbols)
  int extra_selectors = 0;  // selectors written beyond those needed
  bool wrong_crc = false;
  long long origin_offset = 0;  // added to the true origin
};

// A whole stream of level `level` holding `blocks`, with a right combined CRC.
std::string BuildStream(const std::vector<BlockSpec>& blocks, int level = 9);

// The CRC of the stream format over `data`.
uint32_t FormatCrc(const std::string& data);

// The bytes the final run-length decoding gives for `text`.
std::string ExpandRuns(const std::string& text);

}  // namespace bz2test

#endif  // bz2_tests_reference_h__
