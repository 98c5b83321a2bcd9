// The core's own module: the components that every program has.

#include "nsITimer.h"
#include "nsModule.h"

nsresult nsTimerImplConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

namespace {

const nsModuleComponentInfo kCoreComponents[] = {
    {"Timer", NS_TIMER_CID, NS_TIMER_CONTRACTID, nsTimerImplConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsCoreModule, kCoreComponents);
