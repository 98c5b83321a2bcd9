// The core's own module: the components that every program has.

#include "nsModule.h"
#include "threads/nsTimerImpl.h"

namespace {

const nsModuleComponentInfo kCoreComponents[] = {
    {"Timer", NS_TIMER_CID, NS_TIMER_CONTRACTID, nsTimerImplConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsCoreModule, kCoreComponents);
