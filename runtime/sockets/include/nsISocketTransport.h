#ifndef nsISocketTransport_h__
#define nsISocketTransport_h__

// A transport: a connection to one peer, read and written through its
// streams. A socket transport talks to a host and port.

#include "nsISupports.h"
#include "nsStringFwd.h"

class nsIInputStream;
class nsIOutputStream;

#define NS_ERROR_CONNECTION_REFUSED NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0x21)
#define NS_ERROR_NET_TIMEOUT NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0x22)
#define NS_ERROR_UNKNOWN_HOST NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0x23)
#define NS_ERROR_UNKNOWN_SOCKET_TYPE NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0x24)
#define NS_ERROR_ALREADY_OPENED NS_ERROR_GENERATE_FAILURE(NS_ERROR_MODULE_NETWORK, 0x25)

// {cbf4ec1f-9b57-4a3c-8a0e-4d2d5c1e7a61}
#define NS_ITRANSPORT_IID \
  { 0xcbf4ec1f, 0x9b57, 0x4a3c, { 0x8a, 0x0e, 0x4d, 0x2d, 0x5c, 0x1e, 0x7a, 0x61 } }

class nsITransport : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ITRANSPORT_IID)

  enum { OPEN_BLOCKING = 1, OPEN_UNBUFFERED = 2 };

  // Each stream can be opened once. aSegmentSize and aSegmentCount (0:
  // defaults) size a buffered stream's buffer.
  NS_IMETHOD OpenInputStream(PRUint32 aFlags, PRUint32 aSegmentSize, PRUint32 aSegmentCount,
                             nsIInputStream** aResult) = 0;
  NS_IMETHOD OpenOutputStream(PRUint32 aFlags, PRUint32 aSegmentSize, PRUint32 aSegmentCount,
                              nsIOutputStream** aResult) = 0;
  // Ends the connection; the streams then give aReason (a failure status;
  // NS_OK gives NS_BASE_STREAM_CLOSED).
  NS_IMETHOD Close(nsresult aReason) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsITransport, NS_ITRANSPORT_IID)

// {a0b3f7d2-5c61-4e89-9d14-72e6b8c3f015}
#define NS_ISOCKETTRANSPORT_IID \
  { 0xa0b3f7d2, 0x5c61, 0x4e89, { 0x9d, 0x14, 0x72, 0xe6, 0xb8, 0xc3, 0xf0, 0x15 } }

class nsISocketTransport : public nsITransport {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISOCKETTRANSPORT_IID)

  enum { TIMEOUT_CONNECT = 0, TIMEOUT_READ_WRITE = 1 };

  NS_IMETHOD GetHost(nsACString_internal& aHost) = 0;
  NS_IMETHOD GetPort(PRInt32* aPort) = 0;
  // Seconds that name resolution (TIMEOUT_CONNECT) or one read or write
  // (TIMEOUT_READ_WRITE) may wait; PR_UINT32_MAX waits for ever.
  NS_IMETHOD GetTimeout(PRUint32 aType, PRUint32* aSeconds) = 0;
  NS_IMETHOD SetTimeout(PRUint32 aType, PRUint32 aSeconds) = 0;
  // Whether the socket is set up and not closed.
  NS_IMETHOD IsAlive(PRBool* aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsISocketTransport, NS_ISOCKETTRANSPORT_IID)

#endif  // nsISocketTransport_h__
