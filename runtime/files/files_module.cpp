// The files module: local files and the directory service.

#include "nsDirectoryServiceDefs.h"
#include "nsILocalFile.h"
#include "nsModule.h"

nsresult nsDirectoryServiceConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);
nsresult nsLocalFileConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

namespace {

const nsModuleComponentInfo kFilesComponents[] = {
    {"Directory service", NS_DIRECTORY_SERVICE_CID, NS_DIRECTORY_SERVICE_CONTRACTID,
     nsDirectoryServiceConstructor},
    {"Local file", NS_LOCAL_FILE_CID, NS_LOCAL_FILE_CONTRACTID, nsLocalFileConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsFilesModule, kFilesComponents);
