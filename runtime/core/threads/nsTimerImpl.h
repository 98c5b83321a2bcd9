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

  const nsRefPtr<nsThread> mTarget;

  // Guarded by mTarget->Lock().
  nsTimerCallbackFunc mFunc = nullptr;
  void* mClosure = nullptr;
  nsCOMPtr<nsITimerCallback> mCallbackObject;
  PRUint32 mDelay = 0;
  PRUint32 mType = TYPE_ONE_SHOT;
  bool mArmed = false;
  // A callback is running; the timer is not due again until it ends.
  bool mFiring = false;
  // Bumped by every Init and Cancel, so that a callback that ends after
  // one does not re-arm the timer with its old settings.
  PRUint32 mGeneration = 0;
  PRUint64 mLastPass = 0;
  nsThread::Clock::time_point mDue;
};

#endif  // orvex_nsTimerImpl_h__
