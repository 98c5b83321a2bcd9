/*
 * Checks a transport request and makes the UDP transport for it. No socket is opened here: the
 * transport only stores host and port until a stream is opened.
 */
#include "nsSocketTransportService.h"

#include <cstring>
#include <new>

#include "nsIFactory.h"
#include "nsString.h"
#include "nsUDPSocketTransport.h"

NS_IMPL_THREADSAFE_ISUPPORTS1(nsSocketTransportService, nsISocketTransportService)

NS_IMETHODIMP nsSocketTransportService::CreateTransport(const char** aSocketTypes,
                                                        PRUint32 aTypeCount,
                                                        const nsACString_internal& aHost,
                                                        PRInt32 aPort, nsIProxyInfo* aProxyInfo,
                                                        nsISocketTransport** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  // Exactly one type, "udp", is accepted. The null tests come first because strcmp needs a valid
  // string.
  if (aTypeCount != 1 || !aSocketTypes || !aSocketTypes[0] || strcmp(aSocketTypes[0], "udp") != 0) {
    return NS_ERROR_UNKNOWN_SOCKET_TYPE;
  }
  if (aProxyInfo) return NS_ERROR_NOT_IMPLEMENTED;
  // The range check makes the cast to PRUint16 below lossless; 65536 would otherwise become port
  // 0.
  if (aPort < 0 || aPort > 65535 || aHost.IsEmpty()) return NS_ERROR_ILLEGAL_VALUE;
  nsUDPSocketTransport* transport = new (std::nothrow)
      nsUDPSocketTransport(std::string(aHost.BeginReading(), aHost.Length()), PRUint16(aPort));
  if (!transport) return NS_ERROR_OUT_OF_MEMORY;
  // The reference added here belongs to the caller.
  NS_ADDREF(*aResult = transport);
  return NS_OK;
}

