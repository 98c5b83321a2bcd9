#ifndef nsIEventTarget_h__
#define nsIEventTarget_h__

// Something that runs events: a thread's event queue.

#include "nsISupports.h"

class nsIRunnable;

#define NS_IEVENTTARGET_IID \
  { 0xf2503567, 0x2cd0, 0x470a, { 0xa8, 0x84, 0xb6, 0x02, 0xe6, 0x3b, 0x5f, 0xfe } }

class nsIEventTarget : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IEVENTTARGET_IID)

  // Queue the event and return at once.
  static constexpr PRUint32 DISPATCH_NORMAL = 0;
  // Queue the event and wait until it has run (run at once when the
  // target is the calling thread).
  static constexpr PRUint32 DISPATCH_SYNC = 1;

  // Safe from any thread. The target holds a reference to the event until
  // it has run. NS_ERROR_INVALID_ARG for a null event or unknown flags,
  // NS_ERROR_UNEXPECTED when the target no longer takes events (its
  // thread was shut down), or, for DISPATCH_SYNC, when it dropped the
  // event unrun because its thread ended first.
  NS_IMETHOD Dispatch(nsIRunnable* aEvent, PRUint32 aFlags) = 0;
  NS_IMETHOD IsOnCurrentThread(PRBool* aResult) = 0;
};

#endif  // nsIEventTarget_h__
