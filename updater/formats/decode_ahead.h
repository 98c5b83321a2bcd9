#ifndef UPDATER_FORMATS_DECODE_AHEAD_H
#define UPDATER_FORMATS_DECODE_AHEAD_H

// Decodes archive items on worker threads before they are asked for, in the
// order they will be asked for, while the caller goes on with other work.
//
// Only what decodes whole and correct is handed out; an item that fails to
// decode ahead (damage, a read error, more output than one item may hold) is
// left to the caller's own decoder, which fails exactly as it would have.
// The decoded bytes held at once stay near a bound: past it the workers wait
// until the caller takes items. An item asked for out of the planned order
// gives up the items planned before it.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "upk.h"

class DecodeAhead {
 public:
  // Reads the items of `plan` (in the order they will be asked for) from the
  // archive file at `path`, through a descriptor of its own, on `threads`
  // threads. `held_bound` bounds the decoded bytes held at once.
  DecodeAhead(const std::string& path, const std::vector<const UpkItem*>& plan, int threads,
              size_t held_bound);
  ~DecodeAhead();  // stops the workers; what is held is dropped
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The whole decoded output of `item` when it was decoded ahead (waiting
  // for a worker that is on it); false when the caller must decode it.
  bool Take(const UpkItem* item, std::vector<char>* bytes);

 private:
  enum class State { kWaiting, kDecoding, kDone, kFailed, kGone };
  struct Entry {
    explicit Entry(const UpkItem* planned) : item(planned) {}
    const UpkItem* item;
    State state = State::kWaiting;
    bool dropped = false;  // while decoding: thrown away when done
    std::vector<char> bytes;
  };

  void Work();
  void Decode(const UpkItem* item, std::vector<char>* bytes, bool* ok) const;
  void Release(Entry* entry);  // with the lock held

  int mFd = -1;
  size_t mHeldBound;
  size_t mItemBound;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<Entry> mEntries;
  std::unordered_map<const UpkItem*, size_t> mIndex;
  size_t mNext = 0;  // first entry no worker has started
  size_t mReleased = 0;  // entries before this one are given up
  size_t mHeld = 0;
  bool mStop = false;
  std::vector<std::thread> mThreads;
};

#endif  // UPDATER_FORMATS_DECODE_AHEAD_H
