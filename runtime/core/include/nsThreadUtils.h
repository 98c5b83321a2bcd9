#ifndef nsThreadUtils_h__
#define nsThreadUtils_h__

// Threads, event dispatch and event processing.

#include <prinrval.h>

#include <functional>

#include "nsCOMPtr.h"
#include "nsIRunnable.h"
#include "nsIThread.h"

// The calling thread's queue (made on first use; works whether or not
// the runtime is running).
[[nodiscard]] nsresult NS_GetCurrentThread(nsIThread** aResult);
// The thread that started the runtime (NS_ERROR_NOT_INITIALIZED when it
// is not running).
[[nodiscard]] nsresult NS_GetMainThread(nsIThread** aResult);
PRBool NS_IsMainThread();

// Starts a thread that runs its queue until its Shutdown (or the stop of
// the runtime); aInitialEvent, when not null, is its first event.
[[nodiscard]] nsresult NS_NewThread(nsIThread** aResult, nsIRunnable* aInitialEvent = nullptr);

nsresult NS_DispatchToCurrentThread(nsIRunnable* aEvent);
nsresult NS_DispatchToMainThread(nsIRunnable* aEvent,
                                 PRUint32 aFlags = nsIEventTarget::DISPATCH_NORMAL);

// Runs, on the calling thread, every queued event (including those queued
// meanwhile) and every timer that is due, until nothing is left or
// aTimeout has passed (PR_INTERVAL_NO_TIMEOUT, all bits set: no limit).
// Never waits for a timer. aThread must be null or the calling thread
// (NS_ERROR_UNEXPECTED otherwise).
nsresult NS_ProcessPendingEvents(nsIThread* aThread,
                                 PRIntervalTime aTimeout = PR_INTERVAL_NO_TIMEOUT);
nsresult NS_ProcessPendingEvents_P(nsIThread* aThread,
                                   PRIntervalTime aTimeout = PR_INTERVAL_NO_TIMEOUT);

// Whether the thread (null: the calling one) has an event or a due timer.
PRBool NS_HasPendingEvents(nsIThread* aThread = nullptr);
// ProcessNextEvent on the calling thread; returns whether anything ran.
PRBool NS_ProcessNextEvent(nsIThread* aThread = nullptr, PRBool aMayWait = PR_TRUE);

// Base for hand-written events: thread-safe count, Run does nothing.
class nsRunnable : public nsIRunnable {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS
  NS_IMETHOD Run() override { return NS_OK; }

 protected:
  ~nsRunnable() override = default;
};

// An event that calls a function object.
already_AddRefed<nsIRunnable> NS_NewRunnableFunction(std::function<void()> aFunction);

#endif  // nsThreadUtils_h__
