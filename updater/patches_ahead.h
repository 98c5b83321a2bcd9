#ifndef updater_patches_ahead_h__
#define updater_patches_ahead_h__

// The patches of the actions applied on worker threads ahead of their
// turns, into memory, while the actions before them run: each patch
// action still logs, backs up and writes its file at its own turn, in the
// manifest's order, and only the work of applying moves. At most a bound
// of patched bytes is held at once (the workers wait for room, and a
// patch larger than the bound is applied at its turn); a patch that fails
// ahead is applied again at its turn, which fails as it would have.

#include <condition_variable>
#include <cstddef>
#include <thread>
#include <unordered_map>
#include <vector>

#include "thread_annotations/mutex.h"

class Action;
class PatchFile;

class PatchesAhead {
 public:
  // Starts applying the patches of the prepared patch actions from
  // `first` on, in their order.
  explicit PatchesAhead(Action* first);
  ~PatchesAhead();  // stops the workers; what is held is dropped
  PatchesAhead(const PatchesAhead&) = delete;
  PatchesAhead& operator=(const PatchesAhead&) = delete;

  // The whole output of `patch` when it was applied ahead (waiting for a
  // worker that is on it); false when the action must apply it itself.
  bool Take(const PatchFile* patch, std::vector<unsigned char>* output) EXCLUDES(mMutex);

  // The patches of the current Execute pass, or null.
  static PatchesAhead* sCurrent;

 private:
  enum class State { kWaiting, kApplying, kDone, kFailed, kGone };
  struct Job {
    const PatchFile* patch;
    State state = State::kWaiting;
    std::vector<unsigned char> output;
  };

  void Work() EXCLUDES(mMutex);

  orvex::Mutex mMutex;
  std::condition_variable mChanged;
  std::vector<Job> mJobs GUARDED_BY(mMutex);
  std::unordered_map<const PatchFile*, size_t> mIndex;  // set up before the workers start
  size_t mNext GUARDED_BY(mMutex) = 0;
  size_t mHeld GUARDED_BY(mMutex) = 0;  // bytes of outputs held or being made
  bool mStop GUARDED_BY(mMutex) = false;
  std::vector<std::thread> mThreads;
};

#endif  // updater_patches_ahead_h__
