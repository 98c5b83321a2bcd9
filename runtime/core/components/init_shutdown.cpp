// Start and stop of the runtime.

#include "component_manager.h"
#include "nsIServiceManager.h"
#include "nsOrvex.h"
#include "nsThreadUtils.h"
#include "threads/nsThread.h"

namespace {

// Runs the calling thread's queued events, but no timers: the stop is no
// time for callbacks whose closures may already be gone.
void RunQueuedEvents() {
  nsThread* queue = orvex::CurrentThreadQueue();
  if (queue) queue->ProcessPending(PR_INTERVAL_NO_TIMEOUT, false);
}

}  // namespace

nsresult NS_InitORVEX2(nsIServiceManager** aResult, nsIFile* aBinDirectory,
                       nsIDirectoryServiceProvider* aAppFileLocationProvider) {
  nsresult rv = orvex::StartComponentManager(aBinDirectory, aAppFileLocationProvider, aResult);
  if (NS_FAILED(rv)) return rv;
  orvex::SetMainThreadToCurrent();
  return NS_OK;
}

nsresult NS_ShutdownORVEX(nsIServiceManager* aServiceManager) {
  (void)aServiceManager;  // the caller releases its own reference
  if (!orvex::IsComponentManagerRunning()) return NS_ERROR_NOT_INITIALIZED;

  // What is queued may still use services: run it while they exist.
  RunQueuedEvents();

  nsresult rv = orvex::BeginComponentManagerShutdown();
  if (NS_FAILED(rv)) return rv;  // another thread stopped it meanwhile

  // Releases that the services' destructors queued, then the threads
  // nobody shut down, then what those left behind.
  RunQueuedEvents();
  orvex::ShutdownOwnedThreads();
  RunQueuedEvents();

  // Timers still armed on the main thread (or the calling one) are
  // cancelled, and queued events that would now find no runtime dropped.
  orvex::RetireMainAndCurrentQueues();
  orvex::FinishComponentManagerShutdown();
  return NS_OK;
}

nsresult NS_InitORVEX2_P(nsIServiceManager** aResult, nsIFile* aBinDirectory,
                         nsIDirectoryServiceProvider* aAppFileLocationProvider) {
  return NS_InitORVEX2(aResult, aBinDirectory, aAppFileLocationProvider);
}

nsresult NS_ShutdownORVEX_P(nsIServiceManager* aServiceManager) {
  return NS_ShutdownORVEX(aServiceManager);
}
