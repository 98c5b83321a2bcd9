// The networking module: the IO service (URL parsing and URI objects).

#include "nsIOService.h"
#include "nsModule.h"

namespace {

const nsModuleComponentInfo kNetComponents[] = {
    {"IO service", NS_IOSERVICE_CID, NS_IOSERVICE_CONTRACTID, nsIOServiceConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsNetModule, kNetComponents);
