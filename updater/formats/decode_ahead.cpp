#include "decode_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace {

// Room for the output of a small item at first; it grows as needed.
constexpr size_t kFirstOutput = 64 << 10;

// The whole compressed data of `item`, read through a descriptor of its own
// (upk_read's checks); false when it cannot be read whole.
bool ReadWholeItem(int fd, const UpkItem* item, std::vector<char>* data) {
  const long long end = static_cast<long long>(item->data_offset) + item->data_length;
  if (item->data_offset < 0 || item->data_length <= 0 || end > INT32_MAX) return false;
  data->resize(static_cast<size_t>(item->data_length));
  size_t done = 0;
  while (done < data->size()) {
    const ssize_t got = pread(fd, data->data() + done, data->size() - done,
                              static_cast<off_t>(item->data_offset) + static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The first bzip2 stream of `compressed` decoded into `bytes`, straight
// into its memory in large steps, at most `bound` bytes; false when it
// does not decode whole within them (the caller's decoder then fails, or
// succeeds, as it would have).
bool DecodeWhole(std::vector<char>* compressed, size_t bound, std::vector<char>* bytes) {
  bz_stream strm = {};
  if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK) return false;
  strm.next_in = compressed->data();
  strm.avail_in = static_cast<unsigned>(compressed->size());
  size_t produced = 0;
  bool whole = false;
  try {
    for (;;) {
      if (produced == bytes->size()) {
        if (produced >= bound) break;
        const size_t wanted = std::max(kFirstOutput, std::max(produced * 2, compressed->size() * 4));
        bytes->resize(std::min(bound, wanted));
      }
      strm.next_out = bytes->data() + produced;
      strm.avail_out = static_cast<unsigned>(bytes->size() - produced);
      const int rv = BZ2_bzDecompress(&strm);
      produced = bytes->size() - strm.avail_out;
      if (rv == BZ_STREAM_END) {
        whole = true;
        break;
      }
      // Damage, or the input used up before the stream's end.
      if (rv != BZ_OK || (strm.avail_in == 0 && strm.avail_out > 0)) break;
    }
  } catch (const std::bad_alloc&) {
    whole = false;
  }
  BZ2_bzDecompressEnd(&strm);
  bytes->resize(whole ? produced : 0);
  return whole;
}

}  // namespace

DecodeAhead::DecodeAhead(const std::string& path, const std::vector<const UpkItem*>& plan,
                         int threads, size_t held_bound)
    : mHeldBound(held_bound), mItemBound(held_bound / 4) {
  mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (mFd < 0) return;  // nothing is decoded ahead
  for (const UpkItem* item : plan) {
    if (mIndex.count(item)) continue;
    mIndex[item] = mEntries.size();
    mEntries.emplace_back(item);
  }
  try {
    for (int i = 0; i < threads; ++i) mThreads.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer workers, or none: what they do not decode the caller does.
  }
}

DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mChanged.notify_all();
  for (std::thread& thread : mThreads) thread.join();
  if (mFd >= 0) close(mFd);
}

void DecodeAhead::Work() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mChanged.wait(lock, [this] { return mStop || (mNext < mEntries.size() && mHeld < mHeldBound); });
    if (mStop) return;
    Entry& entry = mEntries[mNext++];
    if (entry.state != State::kWaiting) continue;
    entry.state = State::kDecoding;
    const UpkItem* item = entry.item;
    std::vector<char> bytes;
    bool ok = false;
    lock.unlock();
    Decode(item, &bytes, &ok);
    lock.lock();
    if (entry.dropped || !ok) {
      entry.state = entry.dropped ? State::kGone : State::kFailed;
    } else {
      entry.bytes = std::move(bytes);
      entry.state = State::kDone;
      mHeld += entry.bytes.size();
    }
    mChanged.notify_all();
  }
}

void DecodeAhead::Decode(const UpkItem* item, std::vector<char>* bytes, bool* ok) const {
  std::vector<char> compressed;
  *ok = ReadWholeItem(mFd, item, &compressed) && DecodeWhole(&compressed, mItemBound, bytes);
}

void DecodeAhead::Release(Entry* entry) {
  if (entry->state == State::kDone) {
    mHeld -= entry->bytes.size();
    std::vector<char>().swap(entry->bytes);
  }
  if (entry->state == State::kDecoding) {
    entry->dropped = true;
  } else {
    entry->state = State::kGone;
  }
}

bool DecodeAhead::Take(const UpkItem* item, std::vector<char>* bytes) {
  std::unique_lock<std::mutex> lock(mMutex);
  const auto found = mIndex.find(item);
  if (found == mIndex.end()) return false;
  const size_t at = found->second;
  // Items planned before this one are not asked for in the planned order:
  // they are given up and decoded by the caller if ever asked for.
  for (; mReleased < at; ++mReleased) Release(&mEntries[mReleased]);
  Entry& entry = mEntries[at];
  mChanged.wait(lock, [&] { return entry.state != State::kDecoding; });
  const bool taken = entry.state == State::kDone;
  if (taken) {
    mHeld -= entry.bytes.size();
    *bytes = std::move(entry.bytes);
    entry.bytes.clear();
  }
  entry.state = State::kGone;
  if (mNext <= at) mNext = at + 1;
  mChanged.notify_all();  // room for the workers
  return taken;
}
