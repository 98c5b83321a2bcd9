#include "decode_ahead.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <bzlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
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
// into its memory in large steps, at most `bound` bytes, each step first
// granted by `grow` (the bytes the output's capacity grows by); false when
// it does not decode whole within them (the caller's decoder then fails,
// or succeeds, as it would have). The output's capacity is its size.
bool DecodeWhole(std::vector<char>* compressed, size_t bound, const std::function<bool(size_t)>& grow,
                 std::vector<char>* bytes) {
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
        const size_t wanted =
            std::min(bound, std::max(kFirstOutput, std::max(produced * 2, compressed->size() * 4)));
        if (!grow(wanted - bytes->capacity())) break;
        bytes->reserve(wanted);
        bytes->resize(wanted);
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
  try {
    bytes->shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // The larger buffer stays, counted as it is.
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
                         int threads, size_t held_bound, const SpillRoom& spill)
    : mHeldBound(held_bound), mItemBound(held_bound / 4), mSpill(spill) {
  mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (mFd < 0) return;  // nothing is decoded ahead
  for (const UpkItem* item : plan) {
    if (mIndex.count(item)) continue;
    mIndex[item] = mEntries.size();
    mEntries.emplace_back(item);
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
  orvex::MutexLock lock(mMutex);  // the workers are gone: no one waits for it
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

bool DecodeAhead::MayStart() const {
  if (mNext >= mEntries.size()) return false;
  if (mHeld + StartCost(mEntries[mNext]) <= mHeldBound) return true;
  // Past the bound, one item at a time is decoded to go to a file.
  return MaySpill() && !mOverBound;
}

void DecodeAhead::Work() {
  orvex::MutexLock lock(mMutex);
  for (;;) {
    while (!mStop && !MayStart()) lock.Wait(mChanged);
    if (mStop) return;
    Entry& entry = mEntries[mNext++];
    if (entry.state != State::kWaiting) continue;
    entry.state = State::kDecoding;
    // What the decoding holds is counted from its start: the decoder, the
    // compressed bytes, the output as it grows.
    const size_t start = StartCost(entry);
    const bool overBound = mHeld + start > mHeldBound;
    mOverBound = mOverBound || overBound;
    mHeld += start;
    size_t reserved = start;
    const UpkItem* item = entry.item;
    std::vector<char> bytes;
    bool ok = false;
    lock.Unlock();
    const size_t firstOutput =
        start - kItemOverhead - kDecoderMemory - static_cast<size_t>(item->data_length);
    size_t granted = firstOutput;  // output capacity the start cost covers
    const auto grow = [&](size_t more) {
      if (more <= granted) {
        granted -= more;
        return true;
      }
      orvex::MutexLock guard(mMutex);
      const size_t extra = more - granted;
      if (!overBound && mHeld + extra > mHeldBound) return false;
      mHeld += extra;
      reserved += extra;
      granted = 0;
      return true;
    };
    try {
      Decode(item, grow, &bytes, &ok);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (!ok) std::vector<char>().swap(bytes);
    lock.Lock();
    mHeld -= reserved;
    if (overBound) mOverBound = false;
    if (entry.dropped || !ok) {
      entry.state = entry.dropped ? State::kGone : State::kFailed;
    } else if (ShouldSpill(bytes)) {
      // The entry stays kDecoding while its bytes are written out: Take
      // waits for it, and a Release meanwhile drops it.
      mSpilled += bytes.size();  // counted before the write: the other workers see it
      lock.Unlock();
      const int fd = Spill(bytes);
      lock.Lock();
      KeepSpilled(&entry, &bytes, fd);
    } else {
      Keep(&entry, &bytes);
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

bool DecodeAhead::ShouldSpill(const std::vector<char>& bytes) const {
  return mHeld + HeldCost(bytes) > mHeldBound && MaySpill() && mSpilled + bytes.size() <= mSpill.bound;
}

void DecodeAhead::KeepSpilled(Entry* entry, std::vector<char>* bytes, int fd) {
  const size_t size = bytes->size();
  if (fd < 0) {
    mSpilled -= size;
    mSpillFailed = true;  // from now on the workers wait for room
    Keep(entry, bytes);
  } else if (entry->dropped) {
    close(fd);
    mSpilled -= size;
    entry->state = State::kGone;
  } else {
    entry->spill_fd = fd;
    entry->spilled = size;
    entry->state = State::kDone;
    ++mSpilledItems;
  }
}

void DecodeAhead::Keep(Entry* entry, std::vector<char>* bytes) {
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
                         std::vector<char>* bytes, bool* ok) const {
  std::vector<char> compressed;
  *ok = ReadWholeItem(mFd, item, &compressed) && DecodeWhole(&compressed, mItemBound, grow, bytes);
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
  const auto found = mIndex.find(item);
  if (found == mIndex.end()) return false;
  const size_t at = found->second;
  bool taken;
  int spill_fd;
  size_t spilled;
  {
    orvex::MutexLock lock(mMutex);
    // Items planned before this one are not asked for in the planned order:
    // they are given up and decoded by the caller if ever asked for.
    for (; mReleased < at; ++mReleased) Release(&mEntries[mReleased]);
    while (mEntries[at].state == State::kDecoding) lock.Wait(mChanged);
    Entry& entry = mEntries[at];
    taken = entry.state == State::kDone;
    spill_fd = entry.spill_fd;
    spilled = entry.spilled;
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
  }
  mChanged.notify_all();  // room for the workers
  if (spill_fd >= 0) {
    // What cannot be read back is decoded by the caller.
    taken = ReadBack(spill_fd, spilled, bytes);
    close(spill_fd);
  }
  return taken;
}

int DecodeAhead::SpilledItems() {
  orvex::MutexLock lock(mMutex);
  return mSpilledItems;
}
