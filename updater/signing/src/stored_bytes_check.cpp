/*
 * Hashes stored bytes while a consumer reads them, so that the digest covers the very bytes handed
 * out. Within a pass the hash runs from offset 0 to mPosition; a read further on has the gap
 * filled from the source, and a read further back starts a new pass. Read() still returns bytes
 * after a failure, so the verdict comes only from Finish(), which must be called last.
 */
#include "signing/stored_bytes_check.h"

#include <algorithm>

StoredBytesCheck::StoredBytesCheck(const SignedItem& expected, ReadFunction read)
    : mExpected(expected), mRead(std::move(read)) {}

int StoredBytesCheck::Read(int offset, char* buffer, int size) {
  const int got = mRead(offset, buffer, size);
  if (got <= 0 || mFailed) return got;
  if (offset < mPosition) {
    // Read again from an earlier point: a new pass, which must agree with
    // this one where this one reached.
    mCheckpoints.push_back({mPosition, mDigest.Value()});
    mDigest = ItemDigest();
    mPosition = 0;
  }
  if (offset > mPosition && !HashFromSource(offset)) return got;
  Hash(buffer, got);
  return got;
}

// Splits the piece at checkpoints so that passes are compared at the same length: at position 6500
// with 1000 bytes and a checkpoint at 7000, 500 bytes are hashed, compared, then the other 500.
void StoredBytesCheck::Hash(const char* data, long long size) {
  while (size > 0) {
    // The next checkpoint inside this piece, if any.
    long long stop = mPosition + size;
    for (const Checkpoint& checkpoint : mCheckpoints) {
      if (checkpoint.position > mPosition && checkpoint.position < stop) stop = checkpoint.position;
    }
    const long long part = stop - mPosition;
    mDigest.Add(data, static_cast<size_t>(part));
    mPosition = stop;
    data += part;
    size -= part;
    for (const Checkpoint& checkpoint : mCheckpoints) {
      if (checkpoint.position == mPosition && checkpoint.digest != mDigest.Value()) mFailed = true;
    }
  }
}

bool StoredBytesCheck::HashFromSource(long long end) {
  char buffer[16 * 1024];
  while (mPosition < end) {
    const int wanted = static_cast<int>(std::min<long long>(sizeof buffer, end - mPosition));
    const int got = mRead(static_cast<int>(mPosition), buffer, wanted);
    // A short read just loops again; an end or error before `end` fails the check for good.
    if (got <= 0 || got > wanted) {
      mFailed = true;
      return false;
    }
    Hash(buffer, got);
  }
  return true;
}

bool StoredBytesCheck::Finish() {
  // Hashes the tail that nobody asked for, which also carries the last pass to earlier checkpoints
  // within the stored length.
  if (!mFailed && mPosition < mExpected.stored_length) HashFromSource(mExpected.stored_length);
  return !mFailed && mPosition == mExpected.stored_length && mDigest.Value() == mExpected.digest;
}

bool StoredBytesMatch(const SignedItem& expected, const void* data, size_t size) {
  return size == expected.stored_length && DigestOf(data, size) == expected.digest;
}
