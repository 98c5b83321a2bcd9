// The files module: local files and the directory service.

#include "nsDirectoryService.h"
#include "nsDirectoryServiceDefs.h"
#include "nsLocalFile.h"
#include "nsModule.h"

namespace {

const nsModuleComponentInfo kFilesComponents[] = {
    {"Directory service", NS_DIRECTORY_SERVICE_CID, NS_DIRECTORY_SERVICE_CONTRACTID,
     nsDirectoryServiceConstructor},
    {"Local file", NS_LOCAL_FILE_CID, NS_LOCAL_FILE_CONTRACTID, nsLocalFileConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsFilesModule, kFilesComponents);
