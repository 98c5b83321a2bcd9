// The socket transport module, part of the networking library.

#include "nsISocketTransportService.h"
#include "nsModule.h"
#include "nsSocketTransportService.h"

namespace {

NS_GENERIC_FACTORY_CONSTRUCTOR(nsSocketTransportService)

const nsModuleComponentInfo kSocketComponents[] = {
    {"Socket transport service", NS_SOCKETTRANSPORTSERVICE_CID,
     NS_SOCKETTRANSPORTSERVICE_CONTRACTID, nsSocketTransportServiceConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsSocketTransportModule, kSocketComponents);
