// The timer component: arming state kept under the target thread's lock;
// the firing itself is done by the target's event processing.

#include "nsTimerImpl.h"

#include <cassert>
#include <new>
#include <utility>

// Arming, changing and cancelling a timer happen here, while the waiting and the calling are left
// to the target thread's event loop. Both Init methods pass through Arm, which puts the timer in
// the target's list and records callback, delay and due time; Cancel clears the callback and takes
// the timer out again. Callers may be on other threads, so the fields are read and written under
// the target's lock. References that are dropped are first moved to locals declared before the
// lock, because a release can run foreign code.
NS_IMPL_THREADSAFE_ISUPPORTS1(nsTimerImpl, nsITimer)

nsTimerImpl::nsTimerImpl(nsThread* aTarget) : mTarget(aTarget) {}

nsresult nsTimerImpl::Arm(nsTimerCallbackFunc aFunc, void* aClosure, nsITimerCallback* aObject,
                          PRUint32 aDelay, PRUint32 aType) {
  if (aType > TYPE_REPEATING_PRECISE) return NS_ERROR_INVALID_ARG;
  nsCOMPtr<nsITimerCallback> newObject(aObject);
  nsCOMPtr<nsITimerCallback> oldObject;
  {
    orvex::MutexLock guard(mTarget->Lock());
    // Listing comes first because it fails once the target is retired; the old settings are then
    // still untouched.
    if (!mTarget->AddTimerLocked(this)) return NS_ERROR_NOT_INITIALIZED;
    oldObject = std::move(mCallbackObject);
    mCallbackObject = std::move(newObject);
    mFunc = aFunc;
    mClosure = aClosure;
    mDelay = aDelay;
    mType = aType;
    mArmed = true;
    // A callback may re-arm its own timer. Clearing the flag lets the new due time count at once,
    // and the new generation tells the ending callback to leave it alone: one that began at
    // generation 3 finds 4.
    mFiring = false;
    ++mGeneration;
    mDue = nsThread::Clock::now() + std::chrono::milliseconds(aDelay);
  }
  return NS_OK;
}

NS_IMETHODIMP nsTimerImpl::InitWithFuncCallback(nsTimerCallbackFunc aCallback, void* aClosure,
                                                PRUint32 aDelay, PRUint32 aType) {
  if (!aCallback) return NS_ERROR_INVALID_ARG;
  return Arm(aCallback, aClosure, nullptr, aDelay, aType);
}

NS_IMETHODIMP nsTimerImpl::InitWithCallback(nsITimerCallback* aCallback, PRUint32 aDelay,
                                            PRUint32 aType) {
  if (!aCallback) return NS_ERROR_INVALID_ARG;
  return Arm(nullptr, nullptr, aCallback, aDelay, aType);
}

NS_IMETHODIMP nsTimerImpl::Cancel() {
  nsCOMPtr<nsITimerCallback> oldObject;
  nsRefPtr<nsTimerImpl> listRef;
  {
    orvex::MutexLock guard(mTarget->Lock());
    mArmed = false;
    mFiring = false;
    ++mGeneration;
    oldObject = std::move(mCallbackObject);
    mFunc = nullptr;
    mClosure = nullptr;
    listRef = mTarget->RemoveTimerLocked(this);
  }
  // Released outside the lock: the list's reference may be the last one.
  return NS_OK;
}

NS_IMETHODIMP nsTimerImpl::GetDelay(PRUint32* aDelay) {
  if (!aDelay) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mTarget->Lock());
  *aDelay = mDelay;
  return NS_OK;
}

NS_IMETHODIMP nsTimerImpl::SetDelay(PRUint32 aDelay) {
  orvex::MutexLock guard(mTarget->Lock());
  mDelay = aDelay;
  // While a callback runs only the stored delay changes. Otherwise the wait restarts from now: a
  // 1000 ms timer set to 200 after 400 ms is due at 600 ms.
  if (mArmed && !mFiring) {
    mDue = nsThread::Clock::now() + std::chrono::milliseconds(aDelay);
    mTarget->AddTimerLocked(this);  // wakes a waiting thread for the new due time
  }
  return NS_OK;
}

NS_IMETHODIMP nsTimerImpl::GetType(PRUint32* aType) {
  if (!aType) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mTarget->Lock());
  *aType = mType;
  return NS_OK;
}

NS_IMETHODIMP nsTimerImpl::SetType(PRUint32 aType) {
  if (aType > TYPE_REPEATING_PRECISE) return NS_ERROR_INVALID_ARG;
  orvex::MutexLock guard(mTarget->Lock());
  mType = aType;
  return NS_OK;
}

NS_IMETHODIMP nsTimerImpl::GetClosure(void** aClosure) {
  if (!aClosure) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mTarget->Lock());
  *aClosure = mClosure;
  return NS_OK;
}

NS_IMETHODIMP nsTimerImpl::GetCallback(nsITimerCallback** aCallback) {
  if (!aCallback) return NS_ERROR_NULL_POINTER;
  orvex::MutexLock guard(mTarget->Lock());
  *aCallback = mCallbackObject;
  // The reference is taken under the lock, so a Cancel on another thread cannot release the object
  // first.
  if (*aCallback) (*aCallback)->AddRef();
  return NS_OK;
}

void nsTimerImpl::AssertTargetLocked(const nsThread* aTarget) const {
  // A timer is only ever in its own target's list.
  assert(mTarget.get() == aTarget);
  (void)aTarget;
}

// The component constructor: a timer belongs to the thread that makes it.
nsresult nsTimerImplConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  if (aOuter) return NS_ERROR_NO_AGGREGATION;
  nsThread* target = orvex::CurrentThreadQueue();
  if (!target) return NS_ERROR_OUT_OF_MEMORY;
  nsRefPtr<nsTimerImpl> timer = new (std::nothrow) nsTimerImpl(target);
  if (!timer) return NS_ERROR_OUT_OF_MEMORY;
  return timer->QueryInterface(aIID, aResult);
}
