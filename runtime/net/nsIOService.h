// The IO service component. Internal to the runtime: programs reach it by
// its contract identifier (NS_IOSERVICE_CONTRACTID).
#ifndef net_nsIOService_h__
#define net_nsIOService_h__

#include "nsIIOService.h"

// Stateless, so one instance serves every thread. Not copyable.
class nsIOService final : public nsIIOService {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  nsIOService() = default;
  nsIOService(const nsIOService&) = delete;
  nsIOService& operator=(const nsIOService&) = delete;

  NS_IMETHOD NewURI(const nsACString_internal& aSpec, const char* aCharset, nsIURI* aBaseURI,
                    nsIURI** aResult) override;

 private:
  ~nsIOService() override = default;
};

// Constructor for the networking module's table (net_module.cpp).
nsresult nsIOServiceConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

#endif  // net_nsIOService_h__
