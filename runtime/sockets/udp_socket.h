#ifndef sockets_udp_socket_h__
#define sockets_udp_socket_h__

// A connected UDP socket over NSPR, shared by a transport and its streams.
// Opening resolves the host; sending and receiving block up to a time-out.
// Close may come from any thread while another waits in a receive: it
// wakes the waiter through a pollable event and frees the socket once no call is using it.

#include <prerror.h>
#include <prio.h>

#include <condition_variable>
#include <string>

#include "nsMutex.h"
#include "nscore.h"

namespace orvex::sockets {

// The NSPR address of aHost: a numeric address as it stands, else the
// first IPv4 result of the lookup, else its first other result.
// NS_ERROR_UNKNOWN_HOST when there is none.
nsresult ResolveHost(const std::string& aHost, PRUint16 aPort, PRNetAddr* aResult);

// The runtime status for NSPR's last error.
nsresult StatusFromNSPRError(PRErrorCode aError);

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Resolves and connects, once; later calls return the first outcome.
  nsresult Open(const std::string& aHost, PRUint16 aPort);
  nsresult Send(const char* aBuffer, PRUint32 aCount, PRIntervalTime aTimeout, PRUint32* aSent);
  nsresult Receive(char* aBuffer, PRUint32 aCount, PRIntervalTime aTimeout, PRUint32* aReceived);
  nsresult Available(PRUint32* aResult);
  // Later calls give aReason (NS_BASE_STREAM_CLOSED for NS_OK).
  void Close(nsresult aReason);
  bool IsAlive();

 private:
  // Takes the socket for one call, or gives the reason why not.
  nsresult Acquire(PRFileDesc** aFd, PRFileDesc** aWakeEvent = nullptr);
  void ReleaseUse();

  orvex::Mutex mLock;
  std::condition_variable mIdle;  // mUsers dropped to 0
  PRFileDesc* mFd GUARDED_BY(mLock) = nullptr;
  // Set by Close to end a waiting receive.
  PRFileDesc* mWakeEvent GUARDED_BY(mLock) = nullptr;
  bool mOpened GUARDED_BY(mLock) = false;  // Open ran (mCondition tells the outcome)
  nsresult mCondition GUARDED_BY(mLock) = NS_OK;
  int mUsers GUARDED_BY(mLock) = 0;
};

}  // namespace orvex::sockets

#endif  // sockets_udp_socket_h__
