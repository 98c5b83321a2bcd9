#ifndef bz2_bit_reader_h__
#define bz2_bit_reader_h__

// Reads the compressed bits most significant first through a 64-bit buffer
// refilled several bytes at a time. Past the readable input it reads zeros
// and counts on: callers compare BitPosition() with ReadableEnd() to tell
// that the stream needed bytes it does not have.

#include <cstdint>
#include <cstring>
#include <vector>

#include "bz2/stream_decoder.h"

namespace bz2 {

class BitReader {
 public:
  explicit BitReader(const Input& input);

  // At least 56 bits in the buffer.
  void Refill() {
    if (mNext <= mFastEnd) {
      uint64_t word;
      memcpy(&word, mBytes + mNext, 8);
      mBuffer |= __builtin_bswap64(word) >> mCount;
      mNext += (63 - mCount) >> 3;
      mCount |= 56;
    } else {
      RefillSlow();
    }
  }
  // The next `count` bits (1 to 32); Refill() first.
  uint32_t Peek(int count) const { return static_cast<uint32_t>(mBuffer >> (64 - count)); }
  void Skip(int count) {
    mBuffer <<= count;
    mCount -= count;
  }
  uint32_t Get(int count) {
    Refill();
    const uint32_t bits = Peek(count);
    Skip(count);
    return bits;
  }
  bool GetBit() { return Get(1) != 0; }

  // Bits consumed from the start of the input.
  long long BitPosition() const { return (mBase + mNext) * 8 - mCount; }

  // The end of the bytes that can be read, trying to read up to `wanted`
  // (at most the input's length): less than `wanted` when the input ends
  // early or a read fails.
  long long ReadableEnd(long long wanted);

 private:
  friend class BitCursor;
  void RefillSlow();
  // Appends the zeros once all is read, and sets mFastEnd.
  void SetFastEnd();
  // Reads the next chunk into the buffer; false at the end of what can be read.
  bool ReadMore();

  Input mInput;
  std::vector<uint8_t> mData;  // input bytes from mBase on, then zeros once all is read
  long long mBase = 0;         // input offset of mData[0]
  long long mLoaded = 0;       // input bytes read so far
  bool mReadEnded = false;     // nothing more can be read
  size_t mDataEnd = 0;         // bytes of mData that are input
  const uint8_t* mBytes = nullptr;  // mData.data()
  long mNext = 0;              // index in mData of the next byte to load into the buffer
  long mFastEnd = -1;          // the last index from which 8 bytes can be loaded
  uint64_t mBuffer = 0;        // bits, most significant first
  int mCount = 0;              // valid bits in mBuffer
};

// A BitReader's state copied into a local object for a hot loop, so that
// the compiler can keep it in registers (stores to the decoder's arrays
// could otherwise alias it). Store() puts it back; the reader must not be
// used directly in between.
class BitCursor {
 public:
  explicit BitCursor(BitReader* reader) : mReader(reader) { Load(); }

  void Refill() {
    if (mNext <= mFastEnd) {
      uint64_t word;
      memcpy(&word, mBytes + mNext, 8);
      mBuffer |= __builtin_bswap64(word) >> mCount;
      mNext += (63 - mCount) >> 3;
      mCount |= 56;
    } else {
      Store();
      mReader->Refill();
      Load();
    }
  }
  uint32_t Peek(int count) const { return static_cast<uint32_t>(mBuffer >> (64 - count)); }
  void Skip(int count) {
    mBuffer <<= count;
    mCount -= count;
  }

  void Store() {
    mReader->mBuffer = mBuffer;
    mReader->mCount = mCount;
    mReader->mNext = mNext;
  }

 private:
  void Load() {
    mBuffer = mReader->mBuffer;
    mCount = mReader->mCount;
    mNext = mReader->mNext;
    mFastEnd = mReader->mFastEnd;
    mBytes = mReader->mBytes;
  }

  BitReader* mReader;
  const uint8_t* mBytes;
  long mNext;
  long mFastEnd;
  uint64_t mBuffer;
  int mCount;
};

}  // namespace bz2

#endif  // bz2_bit_reader_h__
