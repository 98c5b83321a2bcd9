#ifndef orvex_component_manager_h__
#define orvex_component_manager_h__

// The runtime's registry of component classes and services, driven by
// NS_InitORVEX2 / NS_ShutdownORVEX. Thread-safe.

#include "nscore.h"

class nsIFile;
class nsIDirectoryServiceProvider;
class nsIServiceManager;

namespace orvex {

// Registers the linked modules' components and makes the managers usable.
// NS_ERROR_ALREADY_INITIALIZED when running.
nsresult StartComponentManager(nsIFile* aBinDirectory, nsIDirectoryServiceProvider* aProvider,
                               nsIServiceManager** aResult);
// Refuses new lookups and releases every service, newest first. Returns
// NS_ERROR_NOT_INITIALIZED when not running.
nsresult BeginComponentManagerShutdown();
// Drops the registry; after it the runtime can be started again.
void FinishComponentManagerShutdown();
bool IsComponentManagerRunning();

// What the start was given, for the directory service (counted
// references or null).
void GetStartupLocations(nsIFile** aBinDirectory, nsIDirectoryServiceProvider** aProvider);

}  // namespace orvex

#endif  // orvex_component_manager_h__
