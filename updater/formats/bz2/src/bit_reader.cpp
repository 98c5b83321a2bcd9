#include "bit_reader.h"

#include <algorithm>

namespace bz2 {

namespace {

constexpr int kChunk = 256 << 10;
// Zero bytes kept after the input once it is all read, so that loads of 8
// bytes run on without checks.
constexpr size_t kZeroTail = 64;

}  // namespace

BitReader::BitReader(const Input& input) : mInput(input) {}

bool BitReader::ReadMore() {
  if (mReadEnded) return false;
  if (mLoaded >= mInput.length) {
    mReadEnded = true;
    return false;
  }
  const int wanted = static_cast<int>(std::min<long long>(kChunk, mInput.length - mLoaded));
  mData.resize(mDataEnd + static_cast<size_t>(wanted));
  const int got = mInput.read(mLoaded, reinterpret_cast<char*>(mData.data() + mDataEnd), wanted);
  if (got <= 0 || got > wanted) {
    mData.resize(mDataEnd);
    mReadEnded = true;
  } else {
    mDataEnd += static_cast<size_t>(got);
    mData.resize(mDataEnd);
    mLoaded += got;
  }
  mBytes = mData.data();
  return !mReadEnded;
}

void BitReader::SetFastEnd() {
  if (mReadEnded && mData.size() == mDataEnd) {
    mData.resize(mDataEnd + kZeroTail, 0);
    mBytes = mData.data();
  }
  mFastEnd = static_cast<long>(mData.size()) - 8;
}

long long BitReader::ReadableEnd(long long wanted) {
  wanted = std::min(wanted, mInput.length);
  while (mLoaded < wanted && ReadMore()) {
  }
  SetFastEnd();
  return std::min(mLoaded, wanted);
}

void BitReader::RefillSlow() {
  if (mReadEnded && static_cast<size_t>(mNext) >= mDataEnd && mData.size() > mDataEnd) {
    // In the zeros after the input: step back over them, counting on.
    mBase += mNext - static_cast<long>(mDataEnd);
    mNext = static_cast<long>(mDataEnd);
  } else if (!mReadEnded) {
    // Keep the bytes not yet loaded and read the next chunk after them.
    if (mNext > 0) {
      mData.erase(mData.begin(), mData.begin() + mNext);
      mBase += mNext;
      mDataEnd -= static_cast<size_t>(mNext);
      mNext = 0;
    }
    while (mDataEnd < 8 && ReadMore()) {
    }
    if (!mReadEnded && mDataEnd < kChunk) ReadMore();
  }
  SetFastEnd();
  // Enough bytes (input or zeros) lie ahead now: load as the fast path does.
  Refill();
}

}  // namespace bz2
