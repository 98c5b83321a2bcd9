#ifndef orvex_nsThread_h__
#define orvex_nsThread_h__

// One thread's event queue and timer list.
//
// Invariants and thread-safety: mLock guards the queue, the timer list,
// the retired flag and the armed state of every timer whose target this
// is. Events and timer callbacks run only on the owning thread and never
// under mLock. An armed timer is referenced by mTimers, so a timer that
// its user dropped keeps running until cancelled; Retire breaks that
// cycle (and drops all queued events) when the queue is finished: at the
// end of its thread, at Shutdown, or when the runtime stops.
// Not copyable.

#include <prinrval.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "nsAutoPtr.h"
#include "nsCOMPtr.h"
#include "nsIRunnable.h"
#include "nsIThread.h"
#include "nsMutex.h"

class nsTimerImpl;

class nsThread final : public nsIThread {
 public:
  typedef std::chrono::steady_clock Clock;
  enum class Kind { Adopted, Owned };

  NS_DECL_THREADSAFE_ISUPPORTS
  NS_IMETHOD Dispatch(nsIRunnable* aEvent, PRUint32 aFlags) override;
  NS_IMETHOD IsOnCurrentThread(PRBool* aResult) override;
  NS_IMETHOD Shutdown() override;
  NS_IMETHOD HasPendingEvents(PRBool* aResult) override;
  NS_IMETHOD ProcessNextEvent(PRBool aMayWait, PRBool* aResult) override;

  explicit nsThread(Kind aKind);
  nsThread(const nsThread&) = delete;
  nsThread& operator=(const nsThread&) = delete;

  // Runs due timers (unless aRunTimers is false) and queued events on
  // the calling (owning) thread until none are left or aTimeout has
  // passed.
  nsresult ProcessPending(PRIntervalTime aTimeout, bool aRunTimers = true);

  // Starts the OS thread of an Owned queue.
  nsresult Start(nsIRunnable* aInitialEvent);

  // Drops queued events and disarms every timer; later dispatches and
  // armings fail.
  void Retire();
  bool IsRetired();
  bool IsCurrent() const { return mOwner.load() == std::this_thread::get_id(); }

  // Used by nsTimerImpl, with the timer's fields guarded by mLock.
  orvex::Mutex& Lock() RETURN_CAPABILITY(mLock) { return mLock; }
  // Adds the timer to the list when missing and wakes a waiting owner.
  // False when retired.
  bool AddTimerLocked(nsTimerImpl* aTimer) REQUIRES(mLock);
  // Returns the list's reference (may be null) so that it can be dropped
  // after the lock is released.
  nsRefPtr<nsTimerImpl> RemoveTimerLocked(nsTimerImpl* aTimer) REQUIRES(mLock);

 private:
  ~nsThread() override;

  bool RunOneDueTimer(PRUint64 aPass);
  bool RunOneEvent();
  bool HasDueTimerLocked(Clock::time_point aNow) const REQUIRES(mLock);
  bool NextDueLocked(Clock::time_point* aDue) const REQUIRES(mLock);
  // aLock holds mLock.
  void WaitForWorkLocked(orvex::MutexLock& aLock) REQUIRES(mLock);
  void ThreadMain(nsCOMPtr<nsIRunnable> aInitialEvent);

  const Kind mKind;
  // The thread that runs this queue (none yet for an Owned queue that
  // has not started).
  std::atomic<std::thread::id> mOwner;
  orvex::Mutex mLock;
  std::condition_variable mWakeup;
  std::deque<nsCOMPtr<nsIRunnable>> mEvents GUARDED_BY(mLock);
  std::vector<nsRefPtr<nsTimerImpl>> mTimers GUARDED_BY(mLock);
  bool mRetired GUARDED_BY(mLock) = false;
  bool mShutdownRequested GUARDED_BY(mLock) = false;
  // An Owned queue's OS thread was started / its loop has ended.
  bool mStarted GUARDED_BY(mLock) = false;
  bool mFinished GUARDED_BY(mLock) = false;
  // Only touched on the owning thread.
  PRUint64 mPassCounter = 0;

  orvex::Mutex mJoinLock;
  std::thread mThread GUARDED_BY(mJoinLock);
};

namespace orvex {

// The calling thread's queue, made on first use (null only when memory
// runs out).
nsThread* CurrentThreadQueue();
// Main-thread bookkeeping for the runtime start and stop.
void SetMainThreadToCurrent();
nsresult GetMainThread(nsIThread** aResult);
// At the runtime stop: shuts down the threads made by NS_NewThread that
// are still running, all but the calling one (which ends when its queue
// is retired), and empties their list.
void ShutdownOwnedThreads();
// Lists an Owned queue for ShutdownOwnedThreads (takes a reference),
// before its thread starts: a stop that the thread's first event makes
// must find it listed.
void RegisterOwnedThread(nsThread* aThread);
// Takes a queue off that list (dropping the list's reference), if listed.
void UnlistOwnedThread(nsThread* aThread);
// At the end of the stop: retires the main thread's and the calling
// thread's queues.
void RetireMainAndCurrentQueues();

}  // namespace orvex

#endif  // orvex_nsThread_h__
