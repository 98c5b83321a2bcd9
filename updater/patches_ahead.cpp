/*
 * Applies plain patches on worker threads into memory, to be collected later by the actions that
 * own them. The constructor lists the eligible patches as jobs and starts the workers; each worker
 * claims the next job in order, applies it without the lock and stores the output or a failure.
 * Take hands a finished output over, or claims the job for the caller. Job states, the held byte
 * count and the stop flag share one mutex, and one condition variable announces their changes.
 */
#include "patches_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "actions.h"
#include "file_utils.h"
#include "patch_pieces.h"
#include "status.h"
#include "update_globals.h"
#include "ups.h"
#include "usable_cores.h"

PatchesAhead* PatchesAhead::sCurrent = nullptr;

namespace {

// Patched bytes held at once.
constexpr size_t kHeldBound = 8 << 20;
constexpr int kMaxThreads = 4;

struct Collector {
  std::vector<unsigned char>* output;
  size_t limit;
};

bool Collect(void* context, const unsigned char* data, size_t size) {
  auto* collector = static_cast<Collector*>(context);
  // Refusing the bytes makes the applier stop with an error, so a patch cannot grow the output
  // past the room counted for it.
  if (collector->output->size() + size > collector->limit) return false;
  collector->output->insert(collector->output->end(), data, data + size);
  return true;
}

// Applies `patch` from memory or its temporary file into `output`, at
// most `limit` bytes. True when it applied whole.
bool Apply(const PatchFile* patch, size_t limit, std::vector<unsigned char>* output) {
  // A source cut short since it was checked is left to its own turn, which
  // refuses it.
  if (!patch->SourceSizeHolds()) return false;
  if (const std::vector<unsigned char>* kept = patch->KeptPatch()) {
    output->reserve(patch->Header().plain.dest_size);
    Collector collector{output, limit};
    // One thread here, since the workers already run side by side.
    return ApplyPatchInPieces(patch->Header().plain, kept->data() + kUPSHeaderSize, patch->SourceData(), 1,
                              Collect, &collector) == kStatusOk;
  }
  char path[kPathBufferSize];
  snprintf(path, sizeof path, "%s/%d.patch", gSourcePath, patch->PatchIndex());
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  UPSPatchHeader header;
  // The file must still carry the header the action was prepared with: the room reserved and the
  // source size checked both rest on that one.
  bool ok = UPS_ReadHeader(fd, &header) == kStatusOk &&
            memcmp(&header, &patch->Header().plain, sizeof header) == 0;
  if (ok) {
    output->reserve(header.dest_size);
    Collector collector{output, limit};
    ok = UPS_ApplyPatchTo(&header, fd, patch->SourceData(), Collect, &collector) == kStatusOk;
  }
  close(fd);
  return ok;
}

}  // namespace

PatchesAhead::PatchesAhead(Action* first) {
  orvex::MutexLock lock(mMutex);
  for (Action* action = first; action; action = action->mNext) {
    const auto* patch = dynamic_cast<const PatchFile*>(action);
    // Executable patches label their source in place while they apply, so
    // they are applied at their turn.
    if (!patch || patch->PatchIndex() < 0 || patch->Header().executable ||
        patch->Header().plain.dest_size > kHeldBound) {
      continue;
    }
    // The size before the push is the index the new job gets.
    mIndex[patch] = mJobs.size();
    mJobs.push_back({patch, State::kWaiting, {}});
  }
  // A lone patch gets no worker; Take then finds it waiting and leaves it to its action.
  const int threads = mJobs.size() > 1 ? UsableCores(kMaxThreads) : 0;
  try {
    // Workers started here block on the mutex until the constructor returns, so they see the
    // complete job list.
    for (int i = 0; i < threads; ++i) mThreads.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // Fewer workers, or none: the actions apply the rest themselves.
  }
  sCurrent = this;
}

PatchesAhead::~PatchesAhead() {
  sCurrent = nullptr;
  {
    orvex::MutexLock lock(mMutex);
    // A worker in the middle of a patch finishes it before it sees the flag, so the join may wait
    // that long.
    mStop = true;
  }
  mChanged.notify_all();
  for (std::thread& thread : mThreads) thread.join();
}

void PatchesAhead::Work() {
  orvex::MutexLock lock(mMutex);
  for (;;) {
    // With 6 MiB held, a 3 MiB job waits, as 9 exceeds the bound of 8; once the 6 are taken it
    // starts.
    while (!mStop && mNext < mJobs.size() && mHeld > 0 &&
           mHeld + mJobs[mNext].patch->Header().plain.dest_size > kHeldBound) {
      lock.Wait(mChanged);
    }
    if (mStop || mNext >= mJobs.size()) return;
    // The reference stays valid while the lock is released, because the list does not grow after
    // the constructor.
    Job& job = mJobs[mNext++];
    // Take has already given this job to its action.
    if (job.state != State::kWaiting) continue;
    job.state = State::kApplying;
    const PatchFile* patch = job.patch;
    const size_t size = patch->Header().plain.dest_size;
    // Counted before the work starts, so that other workers see the room as used.
    mHeld += size;
    lock.Unlock();
    std::vector<unsigned char> output;
    bool ok;
    try {
      ok = Apply(patch, size, &output);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    // The swap frees the memory at once, where clear() would keep the capacity.
    if (!ok) std::vector<unsigned char>().swap(output);
    lock.Lock();
    if (ok && job.state == State::kApplying) {
      job.output = std::move(output);
      job.state = State::kDone;
    } else {
      // Nothing is kept, so the room goes back to the waiting workers.
      mHeld -= size;
      job.state = State::kFailed;
    }
    mChanged.notify_all();
  }
}

bool PatchesAhead::Take(const PatchFile* patch, std::vector<unsigned char>* output) {
  const auto found = mIndex.find(patch);
  // Never queued: executable, too large or not prepared.
  if (found == mIndex.end()) return false;
  bool taken;
  {
    orvex::MutexLock lock(mMutex);
    while (mJobs[found->second].state == State::kApplying) lock.Wait(mChanged);
    Job& job = mJobs[found->second];
    taken = job.state == State::kDone;
    if (taken) {
      mHeld -= job.patch->Header().plain.dest_size;
      *output = std::move(job.output);
    }
    job.state = State::kGone;  // a worker that has not started it skips it
  }
  // Room may have been freed for a worker that waits for it.
  mChanged.notify_all();
  return taken;
}
