// The NS_ thread and event functions over nsThread.

#include <new>
#include <utility>

#include "nsThread.h"
#include "nsThreadUtils.h"

// These free functions find the right nsThread queue and hand the work to it. Calls that run
// events accept null or the caller's own queue, since events run only on the owning thread, while
// dispatching can also reach the main thread. Functions that return a thread or an event give the
// caller its own reference. The function wrapper at the end turns a callable into an event for
// these queues.
NS_IMPL_THREADSAFE_ISUPPORTS1(nsRunnable, nsIRunnable)

namespace {

// nsThread for aThread when it is null or the calling thread's queue.
nsThread* QueueForCaller(nsIThread* aThread) {
  // The returned pointer carries no reference of its own. Null has two causes, no memory for a
  // queue or a thread other than the caller's, so callers that report errors must tell them apart.
  nsThread* current = orvex::CurrentThreadQueue();
  if (!current) return nullptr;
  if (aThread && aThread != static_cast<nsIThread*>(current)) return nullptr;
  return current;
}

class nsRunnableFunction final : public nsRunnable {
 public:
  explicit nsRunnableFunction(std::function<void()> aFunction) : mFunction(std::move(aFunction)) {}
  NS_IMETHOD Run() override {
    // Calling an empty std::function would throw, so an empty one counts as an event that does
    // nothing.
    if (mFunction) mFunction();
    return NS_OK;
  }

 private:
  ~nsRunnableFunction() override = default;
  std::function<void()> mFunction;
};

}  // namespace

nsresult NS_GetCurrentThread(nsIThread** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  nsThread* current = orvex::CurrentThreadQueue();
  *aResult = current;
  if (!current) return NS_ERROR_OUT_OF_MEMORY;
  // The queue pointer is borrowed, so the caller's reference is added here.
  current->AddRef();
  return NS_OK;
}

nsresult NS_GetMainThread(nsIThread** aResult) { return orvex::GetMainThread(aResult); }

PRBool NS_IsMainThread() {
  nsCOMPtr<nsIThread> main;
  // With no main thread to be had, the answer is no rather than an error.
  if (NS_FAILED(orvex::GetMainThread(getter_AddRefs(main)))) return PR_FALSE;
  PRBool onMain = PR_FALSE;
  main->IsOnCurrentThread(&onMain);
  return onMain;
}

nsresult NS_NewThread(nsIThread** aResult, nsIRunnable* aInitialEvent) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  nsRefPtr<nsThread> thread = new (std::nothrow) nsThread(nsThread::Kind::Owned);
  if (!thread) return NS_ERROR_OUT_OF_MEMORY;
  // Listed before it runs: listed after, a runtime stop run by its first
  // event could end without it, and the late listing would keep it alive.
  orvex::RegisterOwnedThread(thread);
  nsresult rv = thread->Start(aInitialEvent);
  if (NS_FAILED(rv)) {
    // Undoes the registration, otherwise the list would hold on to a queue whose thread never
    // started.
    orvex::UnlistOwnedThread(thread);
    return rv;
  }
  *aResult = thread.forget().take();
  return NS_OK;
}

nsresult NS_DispatchToCurrentThread(nsIRunnable* aEvent) {
  nsThread* current = orvex::CurrentThreadQueue();
  if (!current) return NS_ERROR_OUT_OF_MEMORY;
  return current->Dispatch(aEvent, nsIEventTarget::DISPATCH_NORMAL);
}

nsresult NS_DispatchToMainThread(nsIRunnable* aEvent, PRUint32 aFlags) {
  nsCOMPtr<nsIThread> main;
  nsresult rv = orvex::GetMainThread(getter_AddRefs(main));
  if (NS_FAILED(rv)) return rv;
  return main->Dispatch(aEvent, aFlags);
}

nsresult NS_ProcessPendingEvents(nsIThread* aThread, PRIntervalTime aTimeout) {
  nsThread* queue = QueueForCaller(aThread);
  // A null aThread can fail only for want of a queue, so that case is reported as out of memory.
  if (!queue) return aThread ? NS_ERROR_UNEXPECTED : NS_ERROR_OUT_OF_MEMORY;
  return queue->ProcessPending(aTimeout);
}

nsresult NS_ProcessPendingEvents_P(nsIThread* aThread, PRIntervalTime aTimeout) {
  return NS_ProcessPendingEvents(aThread, aTimeout);
}

PRBool NS_HasPendingEvents(nsIThread* aThread) {
  nsCOMPtr<nsIThread> thread(aThread);
  // Unlike the functions that run events, this one passes another thread's queue on too; if that
  // call fails without writing a result, the answer stays PR_FALSE.
  if (!thread) thread = orvex::CurrentThreadQueue();
  if (!thread) return PR_FALSE;
  PRBool pending = PR_FALSE;
  thread->HasPendingEvents(&pending);
  return pending;
}

PRBool NS_ProcessNextEvent(nsIThread* aThread, PRBool aMayWait) {
  nsThread* queue = QueueForCaller(aThread);
  if (!queue) return PR_FALSE;
  PRBool ran = PR_FALSE;
  queue->ProcessNextEvent(aMayWait, &ran);
  return ran;
}

already_AddRefed<nsIRunnable> NS_NewRunnableFunction(std::function<void()> aFunction) {
  nsIRunnable* event = new (std::nothrow) nsRunnableFunction(std::move(aFunction));
  // The wrapper gets its first reference here and already_AddRefed carries it to the caller; null
  // means memory ran out.
  if (event) event->AddRef();
  return already_AddRefed<nsIRunnable>(event);
}
