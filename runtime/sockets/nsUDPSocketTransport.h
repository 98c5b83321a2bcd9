/*
 * Declares a transport that owns the socket and the settings, and two thin streams that reach both
 * through it. References run one way, from stream to transport, so there is no cycle and the
 * socket goes when the last of the three is released.
 */
#ifndef sockets_nsUDPSocketTransport_h__
#define sockets_nsUDPSocketTransport_h__

// A "udp" socket transport and its two blocking streams. The streams hold
// the transport; all three share one UdpSocket, so every object may be
// used and released on any thread.

#include <atomic>
#include <string>

#include "nsCOMPtr.h"
#include "nsIInputStream.h"
#include "nsIOutputStream.h"
#include "nsISocketTransport.h"
#include "nsMutex.h"
#include "udp_socket.h"

// Creating it just stores the host and port; the socket is opened with the first stream. mLock
// guards the time-outs and the opened flags.
class nsUDPSocketTransport final : public nsISocketTransport {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  static constexpr PRUint32 kDefaultTimeoutSeconds = 10;

  nsUDPSocketTransport(std::string aHost, PRUint16 aPort);
  nsUDPSocketTransport(const nsUDPSocketTransport&) = delete;
  nsUDPSocketTransport& operator=(const nsUDPSocketTransport&) = delete;

  NS_IMETHOD OpenInputStream(PRUint32 aFlags, PRUint32 aSegmentSize, PRUint32 aSegmentCount,
                             nsIInputStream** aResult) override;
  NS_IMETHOD OpenOutputStream(PRUint32 aFlags, PRUint32 aSegmentSize, PRUint32 aSegmentCount,
                              nsIOutputStream** aResult) override;
  NS_IMETHOD Close(nsresult aReason) override;
  NS_IMETHOD GetHost(nsACString_internal& aHost) override;
  NS_IMETHOD GetPort(PRInt32* aPort) override;
  NS_IMETHOD GetTimeout(PRUint32 aType, PRUint32* aSeconds) override;
  NS_IMETHOD SetTimeout(PRUint32 aType, PRUint32 aSeconds) override;
  NS_IMETHOD IsAlive(PRBool* aResult) override;

  // The reference is valid as long as the transport lives, which a stream ensures through its
  // mTransport.
  orvex::sockets::UdpSocket& Socket() { return mSocket; }
  // The read and write time-out as an NSPR interval.
  PRIntervalTime IOTimeout();

 private:
  // Private, so the object cannot live on the stack or be deleted directly; it ends through
  // Release.
  ~nsUDPSocketTransport() override = default;
  // Checks the flags, marks the stream opened and sets the socket up.
  nsresult PrepareOpen(PRUint32 aFlags, bool nsUDPSocketTransport::*aOpenedFlag);

  // Host and port are const, so GetHost and GetPort read them without the lock.
  const std::string mHost;
  const PRUint16 mPort;
  // Not guarded by mLock: the streams make blocking calls on it, and holding the lock for those
  // would stall the other methods.
  orvex::sockets::UdpSocket mSocket;
  orvex::Mutex mLock;
  // In seconds, indexed by the TIMEOUT_ constants; PR_UINT32_MAX stands for no limit.
  PRUint32 mTimeouts[2] GUARDED_BY(mLock) = {kDefaultTimeoutSeconds, kDefaultTimeoutSeconds};
  // Set when a stream is claimed, not when it is closed, so a closed stream cannot be opened again
  // on this transport.
  bool mInputOpened GUARDED_BY(mLock) = false;
  bool mOutputOpened GUARDED_BY(mLock) = false;
};

class nsUDPSocketInputStream final : public nsIInputStream {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  explicit nsUDPSocketInputStream(nsUDPSocketTransport* aTransport) : mTransport(aTransport) {}

  NS_IMETHOD Close() override;
  NS_IMETHOD Available(PRUint32* aResult) override;
  NS_IMETHOD Read(char* aBuffer, PRUint32 aCount, PRUint32* aReadCount) override;
  NS_IMETHOD IsNonBlocking(PRBool* aResult) override;

 private:
  ~nsUDPSocketInputStream() override = default;
  nsCOMPtr<nsUDPSocketTransport> mTransport;
  // Atomic because one thread may close the stream while another is about to read, and no lock
  // covers it.
  std::atomic<bool> mClosed{false};
};

// Has its own closed flag, so closing the output leaves the input stream readable.
class nsUDPSocketOutputStream final : public nsIOutputStream {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  explicit nsUDPSocketOutputStream(nsUDPSocketTransport* aTransport) : mTransport(aTransport) {}

  NS_IMETHOD Close() override;
  NS_IMETHOD Flush() override;
  NS_IMETHOD Write(const char* aBuffer, PRUint32 aCount, PRUint32* aWriteCount) override;
  NS_IMETHOD IsNonBlocking(PRBool* aResult) override;

 private:
  ~nsUDPSocketOutputStream() override = default;
  nsCOMPtr<nsUDPSocketTransport> mTransport;
  std::atomic<bool> mClosed{false};
};

#endif  // sockets_nsUDPSocketTransport_h__
