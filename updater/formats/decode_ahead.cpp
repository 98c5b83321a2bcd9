#include "decode_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "bzip2_decoder.h"
#include "status.h"

namespace {

// The output of one item, refused past its bound.
struct BoundedSink {
  std::vector<char>* bytes;
  size_t bound;
};

ssize_t SinkWrite(void* cookie, const char* data, size_t size) {
  auto* sink = static_cast<BoundedSink*>(cookie);
  if (sink->bytes->size() + size > sink->bound) return -1;
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<ssize_t>(size);
}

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
  BoundedSink sink{bytes, mItemBound};
  cookie_io_functions_t functions = {};
  functions.write = SinkWrite;
  FILE* out = fopencookie(&sink, "w", functions);
  if (!out) return;
  std::vector<char> compressed;
  if (!ReadWholeItem(mFd, item, &compressed)) {
    fclose(out);
    return;
  }
  CompressedSource source;
  source.length = item->data_length;
  source.read = [&compressed](int offset, char* buffer, int size) {
    const int left = static_cast<int>(compressed.size()) - offset;
    const int count = size < left ? size : left;
    if (count > 0) memcpy(buffer, compressed.data() + offset, static_cast<size_t>(count));
    return count;
  };
  const int status = DecodeBzip2Serial(source, out);
  *ok = fclose(out) == 0 && status == kStatusOk;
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
