// The socket transport service as a runtime service of orvex_net.

#include <gtest/gtest.h>

#include "nsCOMPtr.h"
#include "nsIComponentRegistrar.h"
#include "nsISocketTransport.h"
#include "nsISocketTransportService.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"

namespace {

// The service is fetched by contract ID instead of being constructed directly, so the test passes
// only when the component manager can find and create it.
TEST(SocketTransportService, IsRegisteredWithTheNetworkingLibrary) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  {
    // The COM pointers live in an inner block so that their references are gone before
    // NS_ShutdownORVEX runs.
    nsCOMPtr<nsIComponentRegistrar> registrar;
    ASSERT_EQ(NS_GetComponentRegistrar(getter_AddRefs(registrar)), NS_OK);
    EXPECT_EQ(registrar->AutoRegister(nullptr), NS_OK);
    nsresult rv;
    nsCOMPtr<nsISocketTransportService> service =
        do_GetService(NS_SOCKETTRANSPORTSERVICE_CONTRACTID, &rv);
    ASSERT_EQ(rv, NS_OK);
    const char* types[] = {"udp"};
    nsCOMPtr<nsISocketTransport> transport;
    ASSERT_EQ(service->CreateTransport(types, 1, NS_LITERAL_CSTRING("localhost"), 9, nullptr,
                                       getter_AddRefs(transport)),
              NS_OK);
    nsCString host;
    transport->GetHost(host);
    EXPECT_TRUE(host.EqualsLiteral("localhost"));
    PRInt32 port = 0;
    transport->GetPort(&port);
    EXPECT_EQ(port, 9);
    PRUint32 timeout = 0;
    transport->GetTimeout(nsISocketTransport::TIMEOUT_READ_WRITE, &timeout);
    // No SetTimeout call came before, so this pins the default read/write time-out.
    EXPECT_EQ(timeout, 10u);
  }
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
}

}  // namespace
