#ifndef orvex_nsDirectoryService_h__
#define orvex_nsDirectoryService_h__

// The directory service component (nsIProperties): the locations the
// runtime knows by key (nsDirectoryServiceDefs.h). Internal to the
// runtime: programs reach it by NS_DIRECTORY_SERVICE_CONTRACTID.

#include "nsIFactory.h"

// Constructor for the files module's table (files_module.cpp).
nsresult nsDirectoryServiceConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

#endif  // orvex_nsDirectoryService_h__
