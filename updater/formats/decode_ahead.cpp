#include "decode_ahead.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <new>

#include "bz2/stream_decoder.h"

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

// The first bzip2 stream of `compressed` decoded into `bytes`, in large
// steps, at most `bound` bytes, each step first granted by `grow` (the
// bytes the output's capacity grows by); false when it does not decode
// whole within them (the caller's decoder then fails, or succeeds, as it
// would have). At most a quarter of the output's capacity is spare.
bool DecodeWhole(std::vector<char>* compressed, size_t bound, const std::function<bool(size_t)>& grow,
                 bz2::StreamDecoder* decoder, const DecodeAhead::DeclaredSize& declared,
                 std::vector<char>* bytes) {
  bytes->clear();
  bz2::Input input;
  input.length = static_cast<long long>(compressed->size());
  input.read = [compressed](long long offset, char* buffer, int size) {
    const size_t n = std::min(static_cast<size_t>(size), compressed->size() - static_cast<size_t>(offset));
    memcpy(buffer, compressed->data() + offset, n);
    return static_cast<int>(n);
  };
  bool asked = !declared;
  const auto append = [&](const char* data, size_t size) {
    if (size > bound - bytes->size()) return false;
    if (!asked && bytes->size() + size >= DecodeAhead::kDeclaredHead) {
      // Judged by its head before room for it all is taken.
      asked = true;
      unsigned char head[DecodeAhead::kDeclaredHead];
      const size_t had = bytes->size();
      if (had > 0) memcpy(head, bytes->data(), had);
      memcpy(head + had, data, sizeof head - had);
      if (declared(head, sizeof head) > bound) return false;
    }
    const size_t needed = bytes->size() + size;
    if (needed > bytes->capacity()) {
      const size_t wanted = std::min(
          bound, std::max({needed, kFirstOutput, bytes->capacity() * 2, compressed->size() * 4}));
      if (!grow(wanted - bytes->capacity())) return false;
      bytes->reserve(wanted);
    }
    bytes->insert(bytes->end(), data, data + size);
    return true;
  };
  bool whole = false;
  try {
    whole = decoder->Decode(input, append) == bz2::Status::kOk;
  } catch (const std::bad_alloc&) {
    whole = false;
  }
  if (whole && !asked && declared(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()) > bound) {
    whole = false;  // cannot be: the bound holds it
  }
  if (!whole) bytes->clear();
  // Shrinking copies the bytes into new pages: worth it only for a buffer
  // mostly spare (a quarter spare or less stays, counted as it is).
  if (bytes->capacity() - bytes->size() > bytes->capacity() / 4) {
    try {
      bytes->shrink_to_fit();
    } catch (const std::bad_alloc&) {
      // The larger buffer stays, counted as it is.
    }
  }
  return whole;
}

// The `size` bytes of the file `fd` from its start; false when they cannot
// all be read (or held).
bool ReadBack(int fd, size_t size, std::vector<char>* bytes) {
  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t done = 0; done < size;) {
    const ssize_t got = pread(fd, bytes->data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

DecodeAhead::DecodeAhead(const std::string& path, const std::vector<const UpkItem*>& plan,
                         int threads, size_t held_bound, const SpillRoom& spill,
                         const StoredBytesGate* gate, const DeclaredSize& declared)
    : mGate(gate), mDeclared(declared), mHeldBound(held_bound), mItemBound(held_bound / 4), mSpill(spill) {
  mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (mFd < 0) return;  // nothing is decoded ahead
  {
    orvex::MutexLock lock(mMutex);  // no worker yet, but the entries are under it
    for (const UpkItem* item : plan) {
      if (mIndex.count(item)) continue;
      mIndex[item] = mEntries.size();
      mEntries.emplace_back(item);
    }
  }
  try {
    for (int i = 0; i < threads; ++i) mThreads.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // Fewer workers, or none: what they do not decode the caller does.
  }
}

DecodeAhead::~DecodeAhead() {
  {
    orvex::MutexLock lock(mMutex);
    mStop = true;
  }
  mChanged.notify_all();
  for (std::thread& thread : mThreads) thread.join();
  orvex::MutexLock lock(mMutex);  // no worker left, but the entries are under it
  for (const Entry& entry : mEntries) {
    if (entry.spill_fd >= 0) close(entry.spill_fd);
  }
  if (mFd >= 0) close(mFd);
}

size_t DecodeAhead::StartCost(const Entry& entry) const {
  const size_t compressed = static_cast<size_t>(std::max(entry.item->data_length, 0));
  return kItemOverhead + kDecoderMemory + compressed +
         std::min(mItemBound, std::max(kFirstOutput, compressed * 4));
}

bool DecodeAhead::MayStart(size_t counted) const {
  if (mNext >= mEntries.size()) return false;
  if (mHeld + StartCost(mEntries[mNext]) - counted <= mHeldBound) return true;
  // Past the bound, one item at a time is decoded to go to a file.
  return MaySpill() && !mOverBound;
}

void DecodeAhead::Work() {
  // The worker's decoder keeps its buffers from item to item while it finds
  // the next one at once (so they are faulted in once, not per item), and
  // they stay counted in mHeld all that time; they go when it has to wait.
  // Whether an item decoded fits in memory is judged as if they had gone
  // already: they go right after it when it leaves no room for the next.
  bz2::StreamDecoder decoder;
  bool holding = false;
  orvex::MutexLock lock(mMutex);
  for (;;) {
    if (holding && (mStop || !MayStart(kDecoderMemory))) {
      lock.Unlock();
      decoder.Release();
      lock.Lock();
      mHeld -= kDecoderMemory;
      holding = false;
      mChanged.notify_all();
    }
    while (!mStop && !MayStart(holding ? kDecoderMemory : 0)) lock.Wait(mChanged);
    if (mStop) return;
    Entry& entry = mEntries[mNext++];
    if (entry.state != State::kWaiting) continue;
    entry.state = State::kDecoding;
    // What the decoding holds is counted from its start: the decoder (from
    // its first item on), the compressed bytes, the output as it grows.
    const size_t start = StartCost(entry) - kDecoderMemory;
    if (!holding) {
      mHeld += kDecoderMemory;
      holding = true;
    }
    const bool overBound = mHeld + start > mHeldBound;
    mOverBound = mOverBound || overBound;
    mHeld += start;
    size_t reserved = start;
    const UpkItem* item = entry.item;
    std::vector<char> bytes;
    bool ok = false;
    lock.Unlock();
    const size_t firstOutput = start - kItemOverhead - static_cast<size_t>(item->data_length);
    size_t granted = firstOutput;  // output capacity the start cost covers
    const auto grow = [&](size_t more) {
      if (more <= granted) {
        granted -= more;
        return true;
      }
      orvex::MutexLock guard(mMutex);
      if (entry.dropped) return false;  // given up meanwhile (asked for out of order): stop
      const size_t extra = more - granted;
      if (!overBound && mHeld + extra > mHeldBound) return false;
      mHeld += extra;
      reserved += extra;
      granted = 0;
      return true;
    };
    try {
      Decode(item, grow, &decoder, &bytes, &ok);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (!ok) std::vector<char>().swap(bytes);
    lock.Lock();
    mHeld -= reserved;
    if (overBound) mOverBound = false;
    if (entry.dropped || !ok) {
      entry.state = entry.dropped ? State::kGone : State::kFailed;
    } else {
      Keep(&entry, &bytes, kDecoderMemory);
    }
    mChanged.notify_all();
  }
}

bool DecodeAhead::MaySpill() const {
  return !mSpill.dir.empty() && !mSpillFailed && mSpilled + mItemBound <= mSpill.bound;
}

int DecodeAhead::Spill(const std::vector<char>& bytes) const {
  const int fd = open(mSpill.dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct statvfs room;
  bool written = fstatvfs(fd, &room) == 0 &&
                 static_cast<unsigned long long>(room.f_bavail) * room.f_frsize >= mSpill.free_room + bytes.size();
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) done += static_cast<size_t>(put);
  }
  if (!written) close(fd);
  return written ? fd : -1;
}

// The entry stays kDecoding while its bytes are written out: Take waits
// for it, and a Release meanwhile drops it.
void DecodeAhead::Keep(Entry* entry, std::vector<char>* bytes, size_t own) {
  const size_t size = bytes->size();
  if (mHeld - own + HeldCost(*bytes) > mHeldBound && MaySpill() && mSpilled + size <= mSpill.bound) {
    mSpilled += size;  // counted before the write: the other workers see it
    mMutex.Unlock();
    const int fd = Spill(*bytes);
    mMutex.Lock();
    if (fd < 0) {
      mSpilled -= size;
      mSpillFailed = true;  // from now on the workers wait for room
    } else if (entry->dropped) {
      close(fd);
      mSpilled -= size;
      entry->state = State::kGone;
      return;
    } else {
      entry->spill_fd = fd;
      entry->spilled = size;
      entry->state = State::kDone;
      ++mSpilledItems;
      return;
    }
  }
  if (entry->dropped) {
    entry->state = State::kGone;
    return;
  }
  entry->bytes = std::move(*bytes);
  entry->state = State::kDone;
  entry->held = HeldCost(entry->bytes);
  mHeld += entry->held;
}

void DecodeAhead::Decode(const UpkItem* item, const std::function<bool(size_t)>& grow,
                         bz2::StreamDecoder* decoder, std::vector<char>* bytes, bool* ok) const {
  std::vector<char> compressed;
  *ok = ReadWholeItem(mFd, item, &compressed) &&
        (!mGate || mGate->WholeMatches(item, compressed.data(), compressed.size())) &&
        DecodeWhole(&compressed, mItemBound, grow, decoder, mDeclared, bytes);
}

void DecodeAhead::Release(Entry* entry) {
  if (entry->state == State::kDone) {
    mHeld -= entry->held;
    entry->held = 0;
    std::vector<char>().swap(entry->bytes);
    if (entry->spill_fd >= 0) {
      close(entry->spill_fd);
      entry->spill_fd = -1;
      mSpilled -= entry->spilled;
    }
  }
  if (entry->state == State::kDecoding) {
    entry->dropped = true;
  } else {
    entry->state = State::kGone;
  }
}

bool DecodeAhead::Take(const UpkItem* item, std::vector<char>* bytes) {
  orvex::MutexLock lock(mMutex);
  const auto found = mIndex.find(item);
  if (found == mIndex.end()) return false;
  const size_t at = found->second;
  // Items planned before this one are not asked for in the planned order:
  // they are given up and decoded by the caller if ever asked for.
  for (; mReleased < at; ++mReleased) Release(&mEntries[mReleased]);
  Entry& entry = mEntries[at];
  while (entry.state == State::kDecoding) lock.Wait(mChanged);
  bool taken = entry.state == State::kDone;
  const int spill_fd = entry.spill_fd;
  const size_t spilled = entry.spilled;
  if (spill_fd >= 0) {
    mSpilled -= spilled;
    entry.spill_fd = -1;
  } else if (taken) {
    mHeld -= entry.held;
    entry.held = 0;
    *bytes = std::move(entry.bytes);
    entry.bytes.clear();
  }
  entry.state = State::kGone;
  if (mNext <= at) mNext = at + 1;
  mChanged.notify_all();  // room for the workers
  if (spill_fd >= 0) {
    lock.Unlock();
    // What cannot be read back is decoded by the caller.
    taken = ReadBack(spill_fd, spilled, bytes);
    close(spill_fd);
    lock.Lock();  // the scope ends with it held
  }
  return taken;
}

int DecodeAhead::SpilledItems() {
  orvex::MutexLock lock(mMutex);
  return mSpilledItems;
}
