#ifndef nsISocketTransportService_h__
#define nsISocketTransportService_h__

// The socket transport service makes transports to a host and port.
//
// Supported: datagram transports of the socket type "udp" with blocking
// streams (open flag OPEN_BLOCKING). Each Write sends its bytes as one
// datagram; each Read returns the bytes of one datagram (what does not fit
// into the caller's buffer is dropped, as with any datagram socket). The
// host name is resolved through NSPR when the first stream is opened,
// IPv4 addresses before IPv6 ones, and the socket is connected to the
// address, so that only the peer's datagrams are read and a peer that
// does not listen shows as NS_ERROR_CONNECTION_REFUSED. A read waits at
// most the transport's read time-out (10 seconds unless set), then gives
// NS_ERROR_NET_TIMEOUT.
//
// Failures: another socket type (or none) gives
// NS_ERROR_UNKNOWN_SOCKET_TYPE, proxy information or non-blocking streams
// NS_ERROR_NOT_IMPLEMENTED, a port outside 0-65535 or an empty host
// NS_ERROR_ILLEGAL_VALUE, a host that does not resolve NS_ERROR_UNKNOWN_HOST
// (from the stream's open), a closed stream or transport
// NS_BASE_STREAM_CLOSED.

#include "nsISupports.h"
#include "nsStringFwd.h"

class nsIProxyInfo;
class nsISocketTransport;

#define NS_SOCKETTRANSPORTSERVICE_CONTRACTID "@orvex/network/socket-transport-service;1"
// {7e4a2b91-3d58-4c06-b1f7-95c2d0e8a463}
#define NS_SOCKETTRANSPORTSERVICE_CID \
  { 0x7e4a2b91, 0x3d58, 0x4c06, { 0xb1, 0xf7, 0x95, 0xc2, 0xd0, 0xe8, 0xa4, 0x63 } }

// {f0bf8ecd-531b-4a3d-8fdd-14327eb3d658}
#define NS_ISOCKETTRANSPORTSERVICE_IID \
  { 0xf0bf8ecd, 0x531b, 0x4a3d, { 0x8f, 0xdd, 0x14, 0x32, 0x7e, 0xb3, 0xd6, 0x58 } }

class nsISocketTransportService : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISOCKETTRANSPORTSERVICE_IID)

  NS_IMETHOD CreateTransport(const char** aSocketTypes, PRUint32 aTypeCount,
                             const nsACString_internal& aHost, PRInt32 aPort,
                             nsIProxyInfo* aProxyInfo, nsISocketTransport** aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsISocketTransportService, NS_ISOCKETTRANSPORTSERVICE_IID)

#endif  // nsISocketTransportService_h__
