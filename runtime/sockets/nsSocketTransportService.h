#ifndef sockets_nsSocketTransportService_h__
#define sockets_nsSocketTransportService_h__

// The socket transport service (NS_SOCKETTRANSPORTSERVICE_CONTRACTID).
// Stateless: transports own their sockets, so one service serves every
// thread.

#include "nsISocketTransportService.h"

class nsSocketTransportService final : public nsISocketTransportService {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  nsSocketTransportService() = default;
  nsSocketTransportService(const nsSocketTransportService&) = delete;
  nsSocketTransportService& operator=(const nsSocketTransportService&) = delete;

  NS_IMETHOD CreateTransport(const char** aSocketTypes, PRUint32 aTypeCount,
                             const nsACString_internal& aHost, PRInt32 aPort,
                             nsIProxyInfo* aProxyInfo, nsISocketTransport** aResult) override;

 private:
  ~nsSocketTransportService() override = default;
};

#endif  // sockets_nsSocketTransportService_h__
