#ifndef nsIThread_h__
#define nsIThread_h__

// A thread with an event queue and timers. Every thread has one: a
// thread the runtime did not start gets its queue on first use
// (NS_GetCurrentThread); NS_NewThread starts a thread that runs its queue
// until Shutdown. Events and timer callbacks of a thread run only on that
// thread.

#include "nsIEventTarget.h"

#define NS_ITHREAD_IID \
  { 0xdb5c1a43, 0x1271, 0x4578, { 0x9b, 0x4c, 0xdc, 0xd4, 0x75, 0xab, 0x92, 0x8f } }

class nsIThread : public nsIEventTarget {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITHREAD_IID)

  // Only for a thread made by NS_NewThread, called from another thread:
  // runs what is queued, ends the thread and waits for it. Later
  // dispatches fail. NS_ERROR_UNEXPECTED on the thread itself or on a
  // thread the runtime did not start.
  NS_IMETHOD Shutdown() = 0;
  // Whether an event is queued or a timer is due.
  NS_IMETHOD HasPendingEvents(PRBool* aResult) = 0;
  // On the thread itself: runs the due timers and one event. When nothing
  // is there and aMayWait is true, first waits for an event or a timer
  // (not once the thread's shutdown has been requested: no event can come
  // then). *aResult tells whether anything ran.
  NS_IMETHOD ProcessNextEvent(PRBool aMayWait, PRBool* aResult) = 0;
};

#endif  // nsIThread_h__
