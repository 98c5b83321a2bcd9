// Per-thread event queues and the timers that fire inside their
// processing.

#include "nsThread.h"

#include <algorithm>
#include <new>
#include <utility>

#include "nsTimerImpl.h"

NS_IMPL_THREADSAFE_ISUPPORTS2(nsThread, nsIThread, nsIEventTarget)

namespace {

// The calling thread's queue. Released (and retired) when the thread
// ends, so an adopted thread's timers and events never outlive it.
struct CurrentThreadSlot {
  nsThread* thread = nullptr;
  CurrentThreadSlot() = default;
  CurrentThreadSlot(const CurrentThreadSlot&) = delete;
  CurrentThreadSlot& operator=(const CurrentThreadSlot&) = delete;
  ~CurrentThreadSlot() { Reset(nullptr); }
  void Reset(nsThread* newThread) {
    if (newThread) newThread->AddRef();
    nsThread* old = thread;
    thread = newThread;
    if (old) {
      old->Retire();
      old->Release();
    }
  }
};

thread_local CurrentThreadSlot tCurrent;

orvex::Mutex sGlobalsLock;
nsThread* sMainThread GUARDED_BY(sGlobalsLock) = nullptr;         // counted
std::vector<nsThread*> sOwnedThreads GUARDED_BY(sGlobalsLock);    // counted, still running

// Runs an event for DISPATCH_SYNC and tells the waiting caller.
class nsSyncRunnable final : public nsIRunnable {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS
  explicit nsSyncRunnable(nsIRunnable* aInner) : mInner(aInner) {}
  NS_IMETHOD Run() override {
    mInner->Run();
    orvex::MutexLock guard(mLock);
    mDone = true;
    mDoneSignal.notify_all();
    return NS_OK;
  }
  // Waits until the event ran (true), or the target dropped it unrun.
  bool Wait(nsThread* aTarget) {
    orvex::MutexLock lock(mLock);
    while (!mDone) {
      if (lock.WaitFor(mDoneSignal, std::chrono::milliseconds(20)) == std::cv_status::timeout) {
        lock.Unlock();
        bool retired = aTarget->IsRetired();
        lock.Lock();
        if (retired && !mDone) return false;
      }
    }
    return true;
  }

 private:
  ~nsSyncRunnable() override = default;
  nsCOMPtr<nsIRunnable> mInner;
  orvex::Mutex mLock;
  std::condition_variable mDoneSignal;
  bool mDone GUARDED_BY(mLock) = false;
};

NS_IMPL_THREADSAFE_ISUPPORTS1(nsSyncRunnable, nsIRunnable)

}  // namespace

nsThread::nsThread(Kind aKind)
    : mKind(aKind), mOwner(aKind == Kind::Adopted ? std::this_thread::get_id() : std::thread::id()) {}

nsThread::~nsThread() {
  // Owned threads are joined by Shutdown before the last reference goes;
  // a still-joinable one would mean a thread without its queue.
  if (mThread.joinable()) mThread.detach();
}

NS_IMETHODIMP nsThread::Dispatch(nsIRunnable* aEvent, PRUint32 aFlags) {
  if (!aEvent) return NS_ERROR_INVALID_ARG;
  if (aFlags != DISPATCH_NORMAL && aFlags != DISPATCH_SYNC) return NS_ERROR_INVALID_ARG;

  if (aFlags == DISPATCH_SYNC) {
    if (IsCurrent()) {
      if (IsRetired()) return NS_ERROR_UNEXPECTED;
      return aEvent->Run();
    }
    nsRefPtr<nsSyncRunnable> wrapper = new (std::nothrow) nsSyncRunnable(aEvent);
    if (!wrapper) return NS_ERROR_OUT_OF_MEMORY;
    nsresult rv = Dispatch(wrapper, DISPATCH_NORMAL);
    if (NS_FAILED(rv)) return rv;
    return wrapper->Wait(this) ? NS_OK : NS_ERROR_UNEXPECTED;
  }

  orvex::MutexLock guard(mLock);
  if (mRetired || mShutdownRequested) return NS_ERROR_UNEXPECTED;
  mEvents.emplace_back(aEvent);
  mWakeup.notify_all();
  return NS_OK;
}

NS_IMETHODIMP nsThread::IsOnCurrentThread(PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = IsCurrent() ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP nsThread::HasPendingEvents(PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mLock);
  *aResult = (!mEvents.empty() || HasDueTimerLocked(Clock::now())) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP nsThread::ProcessNextEvent(PRBool aMayWait, PRBool* aResult) {
  if (aResult) *aResult = PR_FALSE;
  if (!IsCurrent()) return NS_ERROR_UNEXPECTED;
  // An event may stop the runtime, which drops the queue's other owners.
  nsRefPtr<nsThread> self(this);
  for (;;) {
    PRUint64 pass = ++mPassCounter;
    bool ran = false;
    while (RunOneDueTimer(pass)) ran = true;
    if (RunOneEvent()) ran = true;
    if (ran || !aMayWait) {
      if (aResult) *aResult = ran ? PR_TRUE : PR_FALSE;
      return NS_OK;
    }
    orvex::MutexLock lock(mLock);
    if (mRetired) return NS_ERROR_UNEXPECTED;
    // Once shutdown is requested no event can be queued any more, so a
    // wait for one would never end.
    if (mShutdownRequested && mEvents.empty()) return NS_OK;
    WaitForWorkLocked(lock);
  }
}

nsresult nsThread::ProcessPending(PRIntervalTime aTimeout, bool aRunTimers) {
  if (!IsCurrent()) return NS_ERROR_UNEXPECTED;
  // An event may stop the runtime, which drops the queue's other owners.
  nsRefPtr<nsThread> self(this);
  const bool limited = aTimeout != PR_INTERVAL_NO_TIMEOUT;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::microseconds(limited ? PR_IntervalToMicroseconds(aTimeout) : 0);
  // Each timer fires at most once per call: a repeating timer with a
  // short period cannot keep the loop going for ever.
  const PRUint64 pass = ++mPassCounter;
  for (;;) {
    bool ran = false;
    while (aRunTimers && RunOneDueTimer(pass)) {
      ran = true;
      if (limited && Clock::now() >= deadline) return NS_OK;
    }
    if (RunOneEvent()) ran = true;
    if (!ran) return NS_OK;
    if (limited && Clock::now() >= deadline) return NS_OK;
  }
}

bool nsThread::RunOneEvent() {
  nsCOMPtr<nsIRunnable> event;
  {
    orvex::MutexLock guard(mLock);
    if (mEvents.empty()) return false;
    event = std::move(mEvents.front());
    mEvents.pop_front();
  }
  event->Run();
  return true;
}

bool nsThread::HasDueTimerLocked(Clock::time_point aNow) const {
  for (const nsRefPtr<nsTimerImpl>& t : mTimers) {
    t->AssertTargetLocked(this);
    if (t->mArmed && !t->mFiring && t->mDue <= aNow) return true;
  }
  return false;
}

bool nsThread::NextDueLocked(Clock::time_point* aDue) const {
  bool found = false;
  for (const nsRefPtr<nsTimerImpl>& t : mTimers) {
    t->AssertTargetLocked(this);
    if (!t->mArmed || t->mFiring) continue;
    if (!found || t->mDue < *aDue) *aDue = t->mDue;
    found = true;
  }
  return found;
}

void nsThread::WaitForWorkLocked(orvex::MutexLock& aLock) {
  if (!mEvents.empty() || mShutdownRequested || mRetired) return;
  Clock::time_point due;
  if (NextDueLocked(&due)) {
    aLock.WaitUntil(mWakeup, due);
  } else {
    aLock.Wait(mWakeup);
  }
}

bool nsThread::RunOneDueTimer(PRUint64 aPass) {
  nsRefPtr<nsTimerImpl> timer;
  nsRefPtr<nsTimerImpl> listRef;
  nsCOMPtr<nsITimerCallback> callbackObject;
  nsTimerCallbackFunc func = nullptr;
  void* closure = nullptr;
  PRUint32 generation = 0;
  bool repeating = false;
  {
    orvex::MutexLock guard(mLock);
    const Clock::time_point now = Clock::now();
    for (const nsRefPtr<nsTimerImpl>& t : mTimers) {
      t->AssertTargetLocked(this);
      if (!t->mArmed || t->mFiring || t->mDue > now || t->mLastPass == aPass) continue;
      if (timer) {
        timer->AssertTargetLocked(this);
        if (timer->mDue <= t->mDue) continue;  // the earliest due goes first
      }
      timer = t.get();
    }
    if (!timer) return false;
    timer->AssertTargetLocked(this);
    timer->mLastPass = aPass;
    generation = timer->mGeneration;
    func = timer->mFunc;
    closure = timer->mClosure;
    repeating = timer->mType != nsITimer::TYPE_ONE_SHOT;
    if (repeating) {
      timer->mFiring = true;
      callbackObject = timer->mCallbackObject;
    } else {
      // A one-shot timer is done once it fires; it lets go of its
      // callback object then.
      timer->mArmed = false;
      callbackObject = std::move(timer->mCallbackObject);
      listRef = RemoveTimerLocked(timer);
    }
  }

  if (callbackObject) {
    callbackObject->Notify(timer);
  } else if (func) {
    func(timer, closure);
  }

  if (repeating) {
    orvex::MutexLock guard(mLock);
    timer->AssertTargetLocked(this);
    if (timer->mGeneration == generation && timer->mArmed) {
      timer->mFiring = false;
      if (timer->mType == nsITimer::TYPE_REPEATING_PRECISE) {
        const Clock::time_point now = Clock::now();
        const auto period = std::chrono::milliseconds(timer->mDelay);
        timer->mDue += period;
        if (timer->mDue <= now) {
          // Missed periods are skipped rather than fired in a burst.
          timer->mDue = period.count() > 0 ? now + period - (now - timer->mDue) % period : now;
        }
      } else {
        // The period counts from the end of this callback.
        timer->mDue = Clock::now() + std::chrono::milliseconds(timer->mDelay);
      }
    }
  }
  return true;
}

bool nsThread::AddTimerLocked(nsTimerImpl* aTimer) {
  if (mRetired) return false;
  if (std::find_if(mTimers.begin(), mTimers.end(),
                   [aTimer](const nsRefPtr<nsTimerImpl>& t) { return t.get() == aTimer; }) ==
      mTimers.end()) {
    mTimers.emplace_back(aTimer);
  }
  mWakeup.notify_all();
  return true;
}

nsRefPtr<nsTimerImpl> nsThread::RemoveTimerLocked(nsTimerImpl* aTimer) {
  auto it = std::find_if(mTimers.begin(), mTimers.end(),
                         [aTimer](const nsRefPtr<nsTimerImpl>& t) { return t.get() == aTimer; });
  if (it == mTimers.end()) return nullptr;
  nsRefPtr<nsTimerImpl> ref = std::move(*it);
  mTimers.erase(it);
  return ref;
}

void nsThread::Retire() {
  std::deque<nsCOMPtr<nsIRunnable>> events;
  std::vector<nsRefPtr<nsTimerImpl>> timers;
  std::vector<nsCOMPtr<nsITimerCallback>> callbacks;
  {
    orvex::MutexLock guard(mLock);
    mRetired = true;
    events.swap(mEvents);
    timers.swap(mTimers);
    for (nsRefPtr<nsTimerImpl>& t : timers) {
      t->AssertTargetLocked(this);
      t->mArmed = false;
      t->mFiring = false;
      ++t->mGeneration;
      callbacks.push_back(std::move(t->mCallbackObject));
    }
    mWakeup.notify_all();
  }
  // Dropped here, outside the lock: their destructors may call back in.
}

bool nsThread::IsRetired() {
  orvex::MutexLock guard(mLock);
  return mRetired;
}

nsresult nsThread::Start(nsIRunnable* aInitialEvent) {
  nsCOMPtr<nsIRunnable> initial(aInitialEvent);
  orvex::MutexLock guard(mJoinLock);
  // The new thread holds its own reference (see ThreadMain) from here.
  AddRef();
  try {
    mThread = std::thread([this, initial]() {
      ThreadMain(initial);
    });
  } catch (...) {
    Release();
    return NS_ERROR_OUT_OF_MEMORY;
  }
  orvex::MutexLock started(mLock);
  mStarted = true;
  return NS_OK;
}

void nsThread::ThreadMain(nsCOMPtr<nsIRunnable> aInitialEvent) {
  // The reference Start took keeps this object alive until the loop is
  // done, even when a stop run by one of its events drops all the others.
  nsRefPtr<nsThread> self = dont_AddRef(this);
  mOwner.store(std::this_thread::get_id());
  tCurrent.Reset(this);
  if (aInitialEvent) aInitialEvent->Run();
  aInitialEvent = nullptr;
  for (;;) {
    ProcessPending(PR_INTERVAL_NO_TIMEOUT);
    orvex::MutexLock lock(mLock);
    if (mEvents.empty() && (mShutdownRequested || mRetired)) break;
    if (!mEvents.empty()) continue;
    if (HasDueTimerLocked(Clock::now())) continue;
    WaitForWorkLocked(lock);
  }
  {
    orvex::MutexLock guard(mLock);
    mFinished = true;
  }
  tCurrent.Reset(nullptr);  // retires the queue
}

NS_IMETHODIMP nsThread::Shutdown() {
  if (mKind != Kind::Owned || IsCurrent()) return NS_ERROR_UNEXPECTED;
  {
    orvex::MutexLock guard(mLock);
    mShutdownRequested = true;
    mWakeup.notify_all();
  }
  // While the thread winds down, the caller keeps running its own queued
  // events, so that the thread's last work may wait on the caller
  // (DISPATCH_SYNC) without a deadlock.
  nsThread* caller = orvex::CurrentThreadQueue();
  {
    orvex::MutexLock lock(mLock);
    while (mStarted && !mFinished) {
      lock.Unlock();
      if (caller) caller->ProcessPending(PR_INTERVAL_NO_TIMEOUT, false);
      lock.Lock();
      if (!mFinished) lock.WaitFor(mWakeup, std::chrono::milliseconds(1));
    }
  }
  {
    orvex::MutexLock guard(mJoinLock);
    if (mThread.joinable()) mThread.join();
  }
  Retire();
  orvex::UnlistOwnedThread(this);
  return NS_OK;
}

namespace orvex {

nsThread* CurrentThreadQueue() {
  if (!tCurrent.thread || tCurrent.thread->IsRetired()) {
    nsThread* fresh = new (std::nothrow) nsThread(nsThread::Kind::Adopted);
    if (!fresh) return nullptr;
    tCurrent.Reset(fresh);
  }
  return tCurrent.thread;
}

void SetMainThreadToCurrent() {
  nsThread* current = CurrentThreadQueue();
  if (current) current->AddRef();
  nsThread* old;
  {
    orvex::MutexLock guard(sGlobalsLock);
    old = sMainThread;
    sMainThread = current;
  }
  if (old) old->Release();
}

nsresult GetMainThread(nsIThread** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(sGlobalsLock);
  *aResult = sMainThread;
  if (!sMainThread) return NS_ERROR_NOT_INITIALIZED;
  sMainThread->AddRef();
  return NS_OK;
}

void ShutdownOwnedThreads() {
  for (;;) {
    nsThread* thread = nullptr;  // takes over the list's reference
    {
      orvex::MutexLock guard(sGlobalsLock);
      if (sOwnedThreads.empty()) return;
      thread = sOwnedThreads.back();
      sOwnedThreads.pop_back();
    }
    // Refused when the stop runs on this very thread: that one ends when
    // its queue is retired at the end of the stop.
    thread->Shutdown();
    thread->Release();
  }
}

void RetireMainAndCurrentQueues() {
  nsThread* main;
  {
    orvex::MutexLock guard(sGlobalsLock);
    main = sMainThread;
    sMainThread = nullptr;
  }
  if (main) {
    main->Retire();
    main->Release();
  }
  tCurrent.Reset(nullptr);
}

void RegisterOwnedThread(nsThread* aThread) {
  aThread->AddRef();
  orvex::MutexLock guard(sGlobalsLock);
  sOwnedThreads.push_back(aThread);
}

void UnlistOwnedThread(nsThread* aThread) {
  nsThread* listed = nullptr;
  {
    orvex::MutexLock guard(sGlobalsLock);
    auto it = std::find(sOwnedThreads.begin(), sOwnedThreads.end(), aThread);
    if (it != sOwnedThreads.end()) {
      listed = *it;
      sOwnedThreads.erase(it);
    }
  }
  if (listed) listed->Release();
}

}  // namespace orvex
