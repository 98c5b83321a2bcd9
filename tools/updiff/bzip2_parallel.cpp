#include "bzip2_parallel.h"

#include <bzlib.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "parallel_tasks.h"
#include "status.h"

namespace {

// libbz2 at level 9 ends a block once its run-length coded bytes reach this.
constexpr int64_t kBlockBytes = 9 * 100000 - 19;
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;

// Where libbz2 starts each block. Runs of 4 to 255 equal bytes take 5 bytes
// in a block, shorter ones their length; a run is written out when a
// different byte (or a 256th equal one) arrives, and when that makes the
// block full, the arriving byte begins the next block.
std::vector<int64_t> BlockStarts(const unsigned char* data, int64_t size) {
  std::vector<int64_t> starts;
  if (size > 0) starts.push_back(0);
  int64_t filled = 0;
  int run_byte = -1;
  int run_length = 0;
  for (int64_t i = 0; i < size; ++i) {
    if (filled >= kBlockBytes) {
      starts.push_back(i - 1);
      filled = 0;
    }
    if (data[i] != run_byte || run_length == 255) {
      if (run_byte >= 0) filled += run_length < 4 ? run_length : 5;
      run_byte = data[i];
      run_length = 1;
    } else {
      ++run_length;
    }
  }
  return starts;
}

uint64_t ReadBits(const std::vector<unsigned char>& bytes, int64_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i, ++at) value = value << 1 | ((bytes[at >> 3] >> (7 - (at & 7))) & 1);
  return value;
}

// Appends bits most significant first, as bzip2 writes them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<unsigned char>* out) : mOut(out) {}
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit((value >> i) & 1);
  }
  // Copies `count` bits of `bytes` from bit `at`, a byte at a time where it
  // can.
  void Copy(const std::vector<unsigned char>& bytes, int64_t at, int64_t count) {
    for (; count > 0 && (at & 7) != 0; --count, ++at) PutBit((bytes[at >> 3] >> (7 - (at & 7))) & 1);
    for (; count >= 8; count -= 8, at += 8) Put(bytes[at >> 3], 8);
    for (; count > 0; --count, ++at) PutBit((bytes[at >> 3] >> (7 - (at & 7))) & 1);
  }
  // Pads the last byte with zero bits.
  void Finish() {
    if (mUsed > 0) mOut->push_back(static_cast<unsigned char>(mPending << (8 - mUsed)));
    mUsed = 0;
  }

 private:
  void PutBit(unsigned bit) {
    mPending = (mPending << 1) | bit;
    if (++mUsed == 8) {
      mOut->push_back(static_cast<unsigned char>(mPending));
      mPending = 0;
      mUsed = 0;
    }
  }
  std::vector<unsigned char>* mOut;
  unsigned mPending = 0;
  int mUsed = 0;
};

// One piece compressed as a stream of its own, and where its one block is.
struct Piece {
  std::vector<unsigned char> stream;
  int64_t block_bits = 0;  // from bit 32, after the "BZh9" header
  uint32_t crc = 0;
};

int CompressPiece(const unsigned char* data, int64_t size, Piece* piece) {
  const size_t capacity = static_cast<size_t>(size + size / 100 + 600);
  try {
    piece->stream.resize(capacity);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  unsigned int out_size = static_cast<unsigned int>(capacity);
  const int rv = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(piece->stream.data()), &out_size,
                                          const_cast<char*>(reinterpret_cast<const char*>(data)),
                                          static_cast<unsigned int>(size), 9, 0, 0);
  if (rv == BZ_MEM_ERROR) return kStatusNoMemory;
  if (rv != BZ_OK) return kStatusBadData;
  piece->stream.resize(out_size);
  piece->stream.shrink_to_fit();
  // The stream ends with the end marker, the CRC (the block's own, as
  // there is one block) and up to 7 zero bits.
  const int64_t bits = static_cast<int64_t>(out_size) * 8;
  if (bits < 32 + 80 + 80) return kStatusBadData;
  if (ReadBits(piece->stream, 32, 48) != kBlockMagic) return kStatusBadData;
  const uint32_t crc = static_cast<uint32_t>(ReadBits(piece->stream, 80, 32));
  for (int pad = 0; pad < 8; ++pad) {
    const int64_t end = bits - pad - 80;
    if (ReadBits(piece->stream, end, 48) == kEndMagic && ReadBits(piece->stream, end + 48, 32) == crc &&
        ReadBits(piece->stream, bits - pad, pad) == 0) {
      piece->block_bits = end - 32;
      piece->crc = crc;
      return kStatusOk;
    }
  }
  return kStatusBadData;
}

}  // namespace

int Bzip2CompressParallel(const unsigned char* data, size_t size, int threads,
                          std::vector<unsigned char>* out) {
  out->clear();
  if (size >= (size_t{1} << 32)) return kStatusBadData;
  try {
    const std::vector<int64_t> starts = BlockStarts(data, static_cast<int64_t>(size));
    std::vector<Piece> pieces(starts.size());
    std::atomic<int> status{kStatusOk};
    ParallelTasks(threads, static_cast<int64_t>(starts.size()), [&](int64_t i) {
      const int64_t end = i + 1 < static_cast<int64_t>(starts.size()) ? starts[i + 1]
                                                                        : static_cast<int64_t>(size);
      const int rv = CompressPiece(data + starts[i], end - starts[i], &pieces[i]);
      if (rv != kStatusOk) status = rv;
    });
    if (status != kStatusOk) return status;
    BitWriter writer(out);
    writer.Put(0x425A6839, 32);  // "BZh9"
    uint32_t combined = 0;
    for (Piece& piece : pieces) {
      writer.Copy(piece.stream, 32, piece.block_bits);
      combined = ((combined << 1) | (combined >> 31)) ^ piece.crc;
      std::vector<unsigned char>().swap(piece.stream);
    }
    writer.Put(kEndMagic, 48);
    writer.Put(combined, 32);
    writer.Finish();
  } catch (const std::bad_alloc&) {
    out->clear();
    return kStatusNoMemory;
  }
  return kStatusOk;
}
