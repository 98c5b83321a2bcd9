#ifndef orvex_nsTimerImpl_h__
#define orvex_nsTimerImpl_h__

// The runtime's timer component. Its state is guarded by its target
// thread's lock and driven by that thread's event processing
// (nsThread::RunOneDueTimer). Not copyable.

#include "nsAutoPtr.h"
#include "nsCOMPtr.h"
#include "nsITimer.h"
#include "nsThread.h"

class nsTimerImpl final : public nsITimer {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS
  NS_IMETHOD InitWithFuncCallback(nsTimerCallbackFunc aCallback, void* aClosure, PRUint32 aDelay,
                                  PRUint32 aType) override;
  NS_IMETHOD InitWithCallback(nsITimerCallback* aCallback, PRUint32 aDelay,
                              PRUint32 aType) override;
  NS_IMETHOD Cancel() override;
  NS_IMETHOD GetDelay(PRUint32* aDelay) override;
  NS_IMETHOD SetDelay(PRUint32 aDelay) override;
  NS_IMETHOD GetType(PRUint32* aType) override;
  NS_IMETHOD SetType(PRUint32 aType) override;
  NS_IMETHOD GetClosure(void** aClosure) override;
  NS_IMETHOD GetCallback(nsITimerCallback** aCallback) override;

  explicit nsTimerImpl(nsThread* aTarget);
  nsTimerImpl(const nsTimerImpl&) = delete;
  nsTimerImpl& operator=(const nsTimerImpl&) = delete;

 private:
  friend class nsThread;
  ~nsTimerImpl() override = default;

  nsresult Arm(nsTimerCallbackFunc aFunc, void* aClosure, nsITimerCallback* aObject,
               PRUint32 aDelay, PRUint32 aType);

  // For the target's own code, which holds aTarget's lock: aTarget is
  // this timer's target, so the timer's fields are guarded by that lock.
  void AssertTargetLocked(const nsThread* aTarget) const ASSERT_CAPABILITY(mTarget->Lock());

  const nsRefPtr<nsThread> mTarget;

  nsTimerCallbackFunc mFunc GUARDED_BY(mTarget->Lock()) = nullptr;
  void* mClosure GUARDED_BY(mTarget->Lock()) = nullptr;
  nsCOMPtr<nsITimerCallback> mCallbackObject GUARDED_BY(mTarget->Lock());
  PRUint32 mDelay GUARDED_BY(mTarget->Lock()) = 0;
  PRUint32 mType GUARDED_BY(mTarget->Lock()) = TYPE_ONE_SHOT;
  bool mArmed GUARDED_BY(mTarget->Lock()) = false;
  // A callback is running; the timer is not due again until it ends.
  bool mFiring GUARDED_BY(mTarget->Lock()) = false;
  // Bumped by every Init and Cancel, so that a callback that ends after
  // one does not re-arm the timer with its old settings.
  PRUint32 mGeneration GUARDED_BY(mTarget->Lock()) = 0;
  PRUint64 mLastPass GUARDED_BY(mTarget->Lock()) = 0;
  nsThread::Clock::time_point mDue GUARDED_BY(mTarget->Lock());
};

// Constructor for the core module's table (core_module.cpp): a timer
// belongs to the thread that makes it.
nsresult nsTimerImplConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

#endif  // orvex_nsTimerImpl_h__
