#ifndef nsITimer_h__
#define nsITimer_h__

// Timers ("@orvex/timer;1", made through the component manager).
//
// A timer belongs to the thread that created it: its callback runs there,
// inside that thread's event processing (NS_ProcessPendingEvents, or the
// loop of a thread made by NS_NewThread), never early: a timer set for D
// milliseconds fires at the first processing that starts D or more after
// it was set. Processing never sleeps to wait for a timer; each timer
// fires at most once per call of NS_ProcessPendingEvents.
//
// Repeating timers: TYPE_REPEATING_SLACK counts each period from the end
// of the previous callback; TYPE_REPEATING_PRECISE from the previous due
// time (a late callback does not shift later ones; missed periods are
// skipped, not made up).
//
// The thread keeps an armed timer alive: dropping the last reference of
// the caller does not stop it; Cancel does. Init again re-arms.
// Initialising, cancelling and the accessors are safe from any thread.

#include "nsISupports.h"

class nsITimer;

typedef void (*nsTimerCallbackFunc)(nsITimer* aTimer, void* aClosure);

#define NS_ITIMERCALLBACK_IID \
  { 0xa7917972, 0xdd97, 0x4a0b, { 0x8b, 0x21, 0x04, 0xcb, 0x5f, 0x78, 0x6f, 0xd1 } }

class nsITimerCallback : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITIMERCALLBACK_IID)
  NS_IMETHOD Notify(nsITimer* aTimer) = 0;
};

#define NS_ITIMER_IID \
  { 0xdb35e75d, 0xf31e, 0x4c57, { 0x87, 0x5e, 0xe5, 0x25, 0xcf, 0xca, 0x9a, 0xa4 } }

#define NS_TIMER_CONTRACTID "@orvex/timer;1"
#define NS_TIMER_CID \
  { 0x01f4df97, 0x12b0, 0x4b81, { 0x93, 0x19, 0x32, 0x28, 0x07, 0x7a, 0xf5, 0x30 } }

class nsITimer : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITIMER_IID)

  static constexpr PRUint32 TYPE_ONE_SHOT = 0;
  static constexpr PRUint32 TYPE_REPEATING_SLACK = 1;
  static constexpr PRUint32 TYPE_REPEATING_PRECISE = 2;

  // Arm with a plain function and its closure (not owned). Replaces any
  // earlier arming. NS_ERROR_INVALID_ARG for a null callback or an
  // unknown type.
  NS_IMETHOD InitWithFuncCallback(nsTimerCallbackFunc aCallback, void* aClosure,
                                  PRUint32 aDelay, PRUint32 aType) = 0;
  // Arm with a callback object; the timer holds a reference to it until
  // it is cancelled or, for a one-shot timer, has fired.
  NS_IMETHOD InitWithCallback(nsITimerCallback* aCallback, PRUint32 aDelay, PRUint32 aType) = 0;
  // Disarm; a callback in progress finishes, no later one comes.
  NS_IMETHOD Cancel() = 0;

  // A new delay for an armed timer counts from now.
  NS_IMETHOD GetDelay(PRUint32* aDelay) = 0;
  NS_IMETHOD SetDelay(PRUint32 aDelay) = 0;
  NS_IMETHOD GetType(PRUint32* aType) = 0;
  NS_IMETHOD SetType(PRUint32 aType) = 0;
  NS_IMETHOD GetClosure(void** aClosure) = 0;
  NS_IMETHOD GetCallback(nsITimerCallback** aCallback) = 0;
};

#endif  // nsITimer_h__
