// The one table of built-in components. To add a component, declare its
// constructor (an NSConstructorProcPtr, e.g. made with
// NS_GENERIC_FACTORY_CONSTRUCTOR in its own .cpp and exported by a
// non-static wrapper) and add one row.

#include "builtin_components.h"

#include "nsDirectoryServiceDefs.h"
#include "nsIIOService.h"
#include "nsILocalFile.h"
#include "nsITimer.h"

nsresult nsTimerImplConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);
nsresult nsDirectoryServiceConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);
nsresult nsLocalFileConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);
nsresult nsIOServiceConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

const nsBuiltinComponent kBuiltinComponents[] = {
    {"Timer", NS_TIMER_CID, NS_TIMER_CONTRACTID, nsTimerImplConstructor},
    {"Directory service", NS_DIRECTORY_SERVICE_CID, NS_DIRECTORY_SERVICE_CONTRACTID,
     nsDirectoryServiceConstructor},
    {"Local file", NS_LOCAL_FILE_CID, NS_LOCAL_FILE_CONTRACTID, nsLocalFileConstructor},
    {"IO service", NS_IOSERVICE_CID, NS_IOSERVICE_CONTRACTID, nsIOServiceConstructor},
};

const size_t kBuiltinComponentCount = sizeof(kBuiltinComponents) / sizeof(kBuiltinComponents[0]);
