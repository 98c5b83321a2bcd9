// Applying a "UPDIFF10" patch held in memory: one walk over the control
// block checks it and notes where each 1 MiB piece of output starts, then
// the pieces are made, on one thread or several.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "status.h"
#include "thread_annotations/mutex.h"
#include "ups.h"
#include "ups_plan.h"

namespace {

// The header's blocks within `body`; false when the body is too short.
bool BlocksOf(const UPSPatchHeader* header, const unsigned char* body, size_t body_size,
              const unsigned char* source, UPSBlocks* blocks) {
  const uint64_t total = uint64_t{header->control_size} + header->diff_size + header->extra_size;
  if (body_size < total) return false;
  blocks->control = body;
  blocks->control_size = header->control_size;
  blocks->diff = body + header->control_size;
  blocks->diff_size = header->diff_size;
  blocks->extra = blocks->diff + header->diff_size;
  blocks->extra_size = header->extra_size;
  blocks->source = source;
  blocks->source_size = header->source_size;
  return true;
}

size_t PieceCount(const UPSPlan& plan) { return plan.starts.size(); }

size_t PieceSize(const UPSPlan& plan, size_t k) {
  const uint64_t begin = uint64_t{k} * kUPSPieceSize;
  return static_cast<size_t>(std::min<uint64_t>(plan.made - begin, kUPSPieceSize));
}

void MakePiece(const UPSBlocks& blocks, const UPSPlan& plan, size_t k, unsigned char* out) {
  UPS_MakeOutput(blocks, plan.starts[k], uint64_t{k} * kUPSPieceSize + PieceSize(plan, k), out);
}

// The status after the writer refused piece `k`: a write error, unless the
// patch's own fault came right after the bytes of that last piece.
int RefusedStatus(const UPSPlan& plan, size_t k) {
  return k + 1 == PieceCount(plan) && plan.status != kStatusOk ? plan.status : kStatusWrite;
}

// What the pieces after piece `k` no longer read of the diff and extra
// blocks (they only move forward in both), told to `done`.
struct GiveBack {
  UPSBytesDone done;
  void* context;

  void After(const UPSBlocks& blocks, const UPSPlan& plan, size_t k) const {
    if (!done) return;
    const UPSCursor& at = plan.starts[std::min(k + 1, PieceCount(plan) - 1)];
    done(context, blocks.diff, blocks.diff + at.diff_pos);
    done(context, blocks.extra, blocks.extra + at.extra_pos);
  }
};

struct FreeDeleter {
  void operator()(unsigned char* p) const { free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

int ApplySerially(const UPSBlocks& blocks, const UPSPlan& plan, UPSWriter writer, void* context,
                  const GiveBack& give_back) {
  if (PieceCount(plan) == 0) return plan.status;
  Buffer buffer(static_cast<unsigned char*>(malloc(std::min<uint64_t>(plan.made, kUPSPieceSize))));
  if (!buffer) return kStatusNoMemory;
  for (size_t k = 0; k < PieceCount(plan); ++k) {
    MakePiece(blocks, plan, k, buffer.get());
    if (!writer(context, buffer.get(), PieceSize(plan, k))) return RefusedStatus(plan, k);
    give_back.After(blocks, plan, k);
  }
  return plan.status;
}

// Pieces made by workers into a ring of slots and handed to the writer in
// order by the calling thread. A worker takes the next piece and waits for
// its slot to be written out before it fills it.
class OrderedPieces {
 public:
  OrderedPieces(const UPSBlocks& blocks, const UPSPlan& plan, size_t slots)
      : mBlocks(blocks), mPlan(plan), mSlots(slots) {}

  bool AllocateSlots() {
    mBuffers.reserve(mSlots);
    for (size_t i = 0; i < mSlots; ++i) {
      mBuffers.emplace_back(static_cast<unsigned char*>(malloc(kUPSPieceSize)));
      if (!mBuffers.back()) return false;
    }
    orvex::MutexLock lock(mMutex);
    mReady.assign(mSlots, kNone);
    return true;
  }

  void Work() {
    orvex::MutexLock lock(mMutex);
    for (;;) {
      if (mStop || mNext >= PieceCount(mPlan)) return;
      const size_t k = mNext++;
      while (!mStop && k >= mWritten + mSlots) lock.Wait(mChanged);
      if (mStop) return;
      lock.Unlock();
      MakePiece(mBlocks, mPlan, k, mBuffers[k % mSlots].get());
      lock.Lock();
      mReady[k % mSlots] = k;
      mChanged.notify_all();
    }
  }

  // Hands the pieces to `writer` as they become ready; the status.
  int WriteAll(UPSWriter writer, void* context, const GiveBack& give_back) {
    for (size_t k = 0; k < PieceCount(mPlan); ++k) {
      {
        orvex::MutexLock lock(mMutex);
        while (mReady[k % mSlots] != k) lock.Wait(mChanged);
      }
      const bool ok = writer(context, mBuffers[k % mSlots].get(), PieceSize(mPlan, k));
      orvex::MutexLock lock(mMutex);
      mReady[k % mSlots] = kNone;
      mWritten = k + 1;
      if (!ok) mStop = true;
      mChanged.notify_all();
      if (!ok) return RefusedStatus(mPlan, k);
      give_back.After(mBlocks, mPlan, k);
    }
    return mPlan.status;
  }

  // Stops the workers without writing (when not all could be started).
  void Stop() {
    orvex::MutexLock lock(mMutex);
    mStop = true;
    mChanged.notify_all();
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  const UPSBlocks& mBlocks;
  const UPSPlan& mPlan;
  const size_t mSlots;
  std::vector<Buffer> mBuffers;  // filled before the workers start
  orvex::Mutex mMutex;
  std::condition_variable mChanged;
  std::vector<size_t> mReady GUARDED_BY(mMutex);  // the piece each slot holds made, or kNone
  size_t mNext GUARDED_BY(mMutex) = 0;
  size_t mWritten GUARDED_BY(mMutex) = 0;
  bool mStop GUARDED_BY(mMutex) = false;
};

// Starts up to `count` threads running `work`; how many started.
template <class Work>
size_t StartThreads(size_t count, std::vector<std::thread>* threads, Work work) {
  try {
    threads->reserve(count);
    while (threads->size() < count) threads->emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return threads->size();
}

}  // namespace

int UPS_ApplyPatchMemory(const UPSPatchHeader* header, const unsigned char* body, size_t body_size,
                         const unsigned char* source, UPSWriter writer, void* context) {
  return UPS_ApplyPatchMemoryParallel(header, body, body_size, source, 1, writer, context);
}

int UPS_ApplyPatchMemoryParallel(const UPSPatchHeader* header, const unsigned char* body,
                                 size_t body_size, const unsigned char* source, int threads,
                                 UPSWriter writer, void* context, UPSBytesDone done,
                                 void* done_context) {
  const GiveBack give_back{done, done_context};
  UPSBlocks blocks;
  if (!BlocksOf(header, body, body_size, source, &blocks)) return kStatusBadData;
  UPSPlan plan;
  if (UPS_PlanPatch(blocks, kUPSPieceSize, &plan) != kStatusOk) return kStatusNoMemory;
  const size_t workers = std::min<size_t>(threads > 1 ? threads : 1, PieceCount(plan));
  if (workers <= 1) return ApplySerially(blocks, plan, writer, context, give_back);

  OrderedPieces pieces(blocks, plan, std::min(2 * workers, PieceCount(plan)));
  if (!pieces.AllocateSlots()) return kStatusNoMemory;
  std::vector<std::thread> running;
  const size_t started = StartThreads(workers, &running, [&pieces] { pieces.Work(); });
  int status;
  if (started == 0) {
    status = ApplySerially(blocks, plan, writer, context, give_back);
  } else {
    status = pieces.WriteAll(writer, context, give_back);
  }
  pieces.Stop();
  for (std::thread& thread : running) thread.join();
  return status;
}

int UPS_ApplyPatchMemoryInto(const UPSPatchHeader* header, const unsigned char* body, size_t body_size,
                             const unsigned char* source, int threads, unsigned char* out,
                             size_t out_size, size_t* made, UPSBytesDone done, void* done_context) {
  *made = 0;
  UPSBlocks blocks;
  if (!BlocksOf(header, body, body_size, source, &blocks)) return kStatusBadData;
  UPSPlan plan;
  if (UPS_PlanPatch(blocks, kUPSPieceSize, &plan) != kStatusOk) return kStatusNoMemory;
  if (plan.made > out_size) return kStatusWrite;

  const size_t count = PieceCount(plan);
  const size_t helpers = std::min<size_t>(threads > 1 ? threads : 1, count);
  // Without `done`, one window of every piece.
  const size_t window = done ? 2 * helpers : count;
  const GiveBack give_back{done, done_context};
  for (size_t first = 0; first < count; first += window) {
    const size_t last = std::min(count, first + window);
    std::atomic<size_t> next{first};
    auto work = [&] {
      for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < last;) {
        MakePiece(blocks, plan, k, out + k * kUPSPieceSize);
      }
    };
    std::vector<std::thread> running;
    if (helpers > 1) StartThreads(std::min(helpers, last - first) - 1, &running, work);
    work();
    for (std::thread& thread : running) thread.join();
    give_back.After(blocks, plan, last - 1);
  }
  *made = static_cast<size_t>(plan.made);
  return plan.status;
}
