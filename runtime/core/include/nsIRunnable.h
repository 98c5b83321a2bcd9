#ifndef nsIRunnable_h__
#define nsIRunnable_h__

// A unit of work for an event queue.

#include "nsISupports.h"

#define NS_IRUNNABLE_IID \
  { 0x3f425bf5, 0xe333, 0x416b, { 0x89, 0x0c, 0xfc, 0x8c, 0x91, 0xb7, 0x17, 0x40 } }

class nsIRunnable : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IRUNNABLE_IID)

  // Runs on the thread whose queue the event was dispatched to.
  NS_IMETHOD Run() = 0;
};

#endif  // nsIRunnable_h__
