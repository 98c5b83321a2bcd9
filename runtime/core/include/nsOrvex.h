#ifndef nsOrvex_h__
#define nsOrvex_h__

// Start and stop of the component runtime.
//
// NS_InitORVEX2 starts the runtime once per process at a time: it
// registers the components of the linked modules (nsModule.h) and makes
// the calling thread the main thread. NS_ShutdownORVEX stops it: it runs the calling thread's
// pending events, releases every service, cancels the thread's timers and
// drops the runtime's own objects, so that nothing stays allocated. The
// runtime can be started again after a stop.
//
// Misuse is reported, never fatal: a second start gives
// NS_ERROR_ALREADY_INITIALIZED, a stop without a start and every service
// or instance lookup after the stop give NS_ERROR_NOT_INITIALIZED.
//
// The _P forms are the same functions under the names that programs link
// against.

#include "nscore.h"

class nsIServiceManager;
class nsIComponentManager;
class nsIComponentRegistrar;
class nsIFile;
class nsIDirectoryServiceProvider;

// aResult: where to store a counted reference to the service manager, or
// null. aBinDirectory: the application directory, or null (the directory
// service then answers "XCurProcD" with the executable's directory).
// aAppFileLocationProvider: asked first for directory-service keys, or
// null.
nsresult NS_InitORVEX2(nsIServiceManager** aResult, nsIFile* aBinDirectory,
                       nsIDirectoryServiceProvider* aAppFileLocationProvider);
// aServiceManager: the one the start handed out, or null. The caller
// still releases its own references afterwards.
nsresult NS_ShutdownORVEX(nsIServiceManager* aServiceManager);

nsresult NS_InitORVEX2_P(nsIServiceManager** aResult, nsIFile* aBinDirectory,
                         nsIDirectoryServiceProvider* aAppFileLocationProvider);
nsresult NS_ShutdownORVEX_P(nsIServiceManager* aServiceManager);

// Counted references to the running runtime's managers
// (NS_ERROR_NOT_INITIALIZED when it is not running).
[[nodiscard]] nsresult NS_GetServiceManager(nsIServiceManager** aResult);
[[nodiscard]] nsresult NS_GetComponentManager(nsIComponentManager** aResult);
[[nodiscard]] nsresult NS_GetComponentRegistrar(nsIComponentRegistrar** aResult);

#endif  // nsOrvex_h__
