#ifndef updater_formats_decode_ahead_h__
#define updater_formats_decode_ahead_h__

// Decodes archive items on worker threads before they are asked for, in the
// order they will be asked for, while the caller goes on with other work.
//
// Only what decodes whole and correct is handed out; an item that fails to
// decode ahead (damage, a read error, more output than one item may hold,
// no room left under the bound, no memory) is left to the caller's own
// decoder, which fails exactly as it would have. The memory held at once
// stays within a bound, counting everything it takes: the items decoded
// and not yet taken (their buffers and their bookkeeping), each decoding
// at work (the compressed bytes, the output as it grows), and each
// worker's decoder, which it keeps from item to item until it has to wait
// (a worker whose item just decoded leaves no room for its decoder holds
// it past the bound until it lets it go, right after). Past the bound the items decoded go to temporary files, one
// decoded at a time, while room for them is given (see SpillRoom), and the
// workers wait until the caller takes items once it is not. An item asked
// for out of the planned order gives up the items planned before it.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bz2/stream_decoder.h"
#include "stored_bytes_gate.h"
#include "thread_annotations/mutex.h"
#include "upk.h"

class DecodeAhead {
 public:
  // The whole decoded size that the first `size` bytes of an item declare
  // (such as a patch's header), or 0 when they tell nothing; asked once,
  // with kDeclaredHead bytes or the whole item when it is shorter.
  using DeclaredSize = std::function<unsigned long long(const unsigned char* head, size_t size)>;
  static constexpr size_t kDeclaredHead = 64;

  // Where items decoded past the bound in memory may go: unnamed files in
  // `dir` (none when empty), at most `bound` bytes at once, while its file
  // system keeps `free_room` bytes free besides.
  struct SpillRoom {
    std::string dir;
    size_t bound = 0;
    unsigned long long free_room = 0;
  };

  // Reads the items of `plan` (in the order they will be asked for) from the
  // archive file at `path`, through a descriptor of its own, on `threads`
  // threads. `held_bound` bounds the decoded bytes held in memory at once.
  // With a `gate`, an item whose stored bytes fail it is left to the
  // caller (whose own check then fails). With `declared`, an item whose
  // first bytes declare more output than one item may hold is left to the
  // caller at once.
  DecodeAhead(const std::string& path, const std::vector<const UpkItem*>& plan, int threads,
              size_t held_bound, const SpillRoom& spill, const StoredBytesGate* gate = nullptr,
              const DeclaredSize& declared = nullptr);
  ~DecodeAhead();  // stops the workers; what is held is dropped
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The whole decoded output of `item` when it was decoded ahead (waiting
  // for a worker that is on it); false when the caller must decode it.
  bool Take(const UpkItem* item, std::vector<char>* bytes) EXCLUDES(mMutex);

  // Items that went to temporary files so far (for tests).
  int SpilledItems() EXCLUDES(mMutex);

 private:
  enum class State { kWaiting, kDecoding, kDone, kFailed, kGone };
  struct Entry {
    explicit Entry(const UpkItem* planned) : item(planned) {}
    const UpkItem* item;
    State state = State::kWaiting;
    bool dropped = false;  // while decoding: thrown away when done
    std::vector<char> bytes;
    size_t held = 0;    // what `bytes` counts against the bound
    int spill_fd = -1;  // when done: the bytes are in this file instead
    size_t spilled = 0;
  };

  // What an item costs besides its bytes (its entry, the allocator's
  // bookkeeping), and what one decoder holds while it works.
  static constexpr size_t kItemOverhead = sizeof(Entry) + 64;
  static constexpr size_t kDecoderMemory = 7 << 20;
  static size_t HeldCost(const std::vector<char>& bytes) { return bytes.capacity() + kItemOverhead; }
  // What decoding the entry holds from its start; with the lock held.
  size_t StartCost(const Entry& entry) const;
  // Whether the next entry may start, by a worker whose `counted` bytes of
  // it are counted already.
  bool MayStart(size_t counted) const REQUIRES(mMutex);

  void Work() EXCLUDES(mMutex);
  void Decode(const UpkItem* item, const std::function<bool(size_t)>& grow, bz2::StreamDecoder* decoder,
              std::vector<char>* bytes, bool* ok) const;
  bool MaySpill() const REQUIRES(mMutex);
  // Writes `bytes` to a temporary file: its descriptor, or -1.
  int Spill(const std::vector<char>& bytes) const;
  // Lets go of the lock while the bytes are written out; `own` of mHeld
  // is the worker's decoder, which goes if no room is left for it.
  void Keep(Entry* entry, std::vector<char>* bytes, size_t own) REQUIRES(mMutex);
  void Release(Entry* entry) REQUIRES(mMutex);

  int mFd = -1;
  const StoredBytesGate* mGate;
  DeclaredSize mDeclared;
  size_t mHeldBound;
  size_t mItemBound;
  orvex::Mutex mMutex;
  std::condition_variable mChanged;
  // The entries' fields are under the lock too (but for the item planned).
  std::vector<Entry> mEntries GUARDED_BY(mMutex);
  std::unordered_map<const UpkItem*, size_t> mIndex;  // set before the workers start
  size_t mNext GUARDED_BY(mMutex) = 0;  // first entry no worker has started
  size_t mReleased GUARDED_BY(mMutex) = 0;  // entries before this one are given up
  // Bytes held: those of items decoded and not taken, and what each
  // decoding at work holds. At most mHeldBound, but for one item at a time
  // decoded past it to go to a temporary file (mOverBound).
  size_t mHeld GUARDED_BY(mMutex) = 0;
  bool mOverBound GUARDED_BY(mMutex) = false;
  SpillRoom mSpill;
  size_t mSpilled GUARDED_BY(mMutex) = 0;  // bytes in temporary files not yet taken
  int mSpilledItems GUARDED_BY(mMutex) = 0;
  bool mSpillFailed GUARDED_BY(mMutex) = false;
  bool mStop GUARDED_BY(mMutex) = false;
  std::vector<std::thread> mThreads;
};

#endif  // updater_formats_decode_ahead_h__
