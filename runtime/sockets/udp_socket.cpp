/*
 * Resolves a host, connects a UDP socket to it and passes datagrams with time-outs, turning NSPR
 * errors into runtime status codes. Open runs once and stores its outcome in mCondition, which
 * later calls report if it is a failure. Send, Receive and Available take the descriptor through
 * Acquire, do their I/O without the lock and give it back through ReleaseUse. Close records its
 * reason, signals the wake event and waits for the user count to reach zero before it frees the
 * descriptors.
 */
#include "udp_socket.h"

#include <prerror.h>
#include <prnetdb.h>

#include <cstring>

#include "nsIInputStream.h"
#include "nsISocketTransport.h"

namespace orvex::sockets {

namespace {

// One lookup; IPv4 results win over IPv6 ones.
bool LookUp(const std::string& aHost, PRUint16 aPort, PRIntn aFlags, PRNetAddr* aResult) {
  PRAddrInfo* info = PR_GetAddrInfoByName(aHost.c_str(), PR_AF_UNSPEC, aFlags);
  if (!info) return false;
  bool found = false;
  PRNetAddr candidate;
  void* iter = nullptr;
  while ((iter = PR_EnumerateAddrInfo(iter, info, aPort, &candidate)) != nullptr) {
    if (candidate.raw.family == PR_AF_INET) {
      *aResult = candidate;
      found = true;
      break;
    }
    if (!found) {
      *aResult = candidate;
      found = true;
    }
  }
  PR_FreeAddrInfo(info);
  return found;
}

}  // namespace

nsresult ResolveHost(const std::string& aHost, PRUint16 aPort, PRNetAddr* aResult) {
  // c_str() ends at the first NUL, so a name with an embedded one would be looked up as its
  // shorter prefix.
  if (aHost.empty() || aHost.find('\0') != std::string::npos) return NS_ERROR_UNKNOWN_HOST;
  PRNetAddr addr;
  memset(&addr, 0, sizeof(addr));
  if (PR_StringToNetAddr(aHost.c_str(), &addr) == PR_SUCCESS) {
    if (addr.raw.family == PR_AF_INET) {
      addr.inet.port = PR_htons(aPort);
    } else {
      addr.ipv6.port = PR_htons(aPort);
    }
    *aResult = addr;
    return NS_OK;
  }
  // A machine whose only addresses are loopback ones gets nothing from an
  // address-configuration lookup; ask again without it.
  if (LookUp(aHost, aPort, PR_AI_ADDRCONFIG | PR_AI_NOCANONNAME, aResult) ||
      LookUp(aHost, aPort, PR_AI_NOCANONNAME, aResult)) {
    return NS_OK;
  }
  return NS_ERROR_UNKNOWN_HOST;
}

// Codes without a case of their own become NS_ERROR_FAILURE. Failed lookups do not pass through
// here, since ResolveHost gives its own status.
nsresult StatusFromNSPRError(PRErrorCode aError) {
  switch (aError) {
    case PR_CONNECT_REFUSED_ERROR:
      return NS_ERROR_CONNECTION_REFUSED;
    case PR_IO_TIMEOUT_ERROR:
      return NS_ERROR_NET_TIMEOUT;
    case PR_OUT_OF_MEMORY_ERROR:
      return NS_ERROR_OUT_OF_MEMORY;
    case PR_INVALID_ARGUMENT_ERROR:
    case PR_BUFFER_OVERFLOW_ERROR:
      return NS_ERROR_ILLEGAL_VALUE;
    default:
      return NS_ERROR_FAILURE;
  }
}

// Takes no lock and does not wait for users, so no call may be in progress. After Close both
// pointers are null and nothing is left to free.
UdpSocket::~UdpSocket() {
  if (mFd) PR_Close(mFd);
  if (mWakeEvent) PR_DestroyPollableEvent(mWakeEvent);
}

nsresult UdpSocket::Open(const std::string& aHost, PRUint16 aPort) {
  // The lock is held through the lookup and the connect, so a second caller waits and then gets
  // the same outcome.
  orvex::MutexLock guard(mLock);
  if (mOpened) return mCondition;
  mOpened = true;
  PRNetAddr addr;
  nsresult rv = ResolveHost(aHost, aPort, &addr);
  PRFileDesc* fd = nullptr;
  if (NS_SUCCEEDED(rv)) {
    fd = PR_OpenUDPSocket(addr.raw.family);
    if (!fd) rv = StatusFromNSPRError(PR_GetError());
  }
  if (NS_SUCCEEDED(rv)) {
    PRSocketOptionData option;
    option.option = PR_SockOpt_Nonblocking;
    // NSPR applies its time-out arguments to sockets in blocking mode, and Send relies on that.
    // Connecting a UDP socket sends nothing: it fixes the peer, limits reception to that peer and
    // lets a refusal be reported.
    option.value.non_blocking = PR_FALSE;
    if (PR_SetSocketOption(fd, &option) != PR_SUCCESS ||
        PR_Connect(fd, &addr, PR_INTERVAL_NO_TIMEOUT) != PR_SUCCESS) {
      rv = StatusFromNSPRError(PR_GetError());
    }
  }
  PRFileDesc* wake = nullptr;
  if (NS_SUCCEEDED(rv)) {
    wake = PR_NewPollableEvent();
    if (!wake) rv = StatusFromNSPRError(PR_GetError());
  }
  if (NS_FAILED(rv)) {
    // mFd is set only after every step has worked, so a failed Open leaves just the status behind.
    if (fd) PR_Close(fd);
    mCondition = rv;
    return rv;
  }
  mFd = fd;
  mWakeEvent = wake;
  return NS_OK;
}

nsresult UdpSocket::Acquire(PRFileDesc** aFd, PRFileDesc** aWakeEvent) {
  orvex::MutexLock guard(mLock);
  if (NS_FAILED(mCondition)) return mCondition;
  // Reached when neither Open nor Close has run: the condition is still NS_OK, but there is no
  // socket.
  if (!mFd) return NS_ERROR_NOT_INITIALIZED;
  ++mUsers;
  *aFd = mFd;
  if (aWakeEvent) *aWakeEvent = mWakeEvent;
  return NS_OK;
}

void UdpSocket::ReleaseUse() {
  orvex::MutexLock guard(mLock);
  // Close may be waiting for this count, and the last user out wakes it.
  if (--mUsers == 0) mIdle.notify_all();
}

nsresult UdpSocket::Send(const char* aBuffer, PRUint32 aCount, PRIntervalTime aTimeout,
                         PRUint32* aSent) {
  *aSent = 0;
  // PR_Send takes a signed 32-bit length. An oversized count is refused, not clamped, because a
  // shortened datagram would be a different message.
  if (aCount > PR_INT32_MAX) return NS_ERROR_ILLEGAL_VALUE;
  PRFileDesc* fd = nullptr;
  nsresult rv = Acquire(&fd);
  if (NS_FAILED(rv)) return rv;
  PRInt32 n = PR_Send(fd, aBuffer, static_cast<PRInt32>(aCount), 0, aTimeout);
  if (n < 0) {
    rv = StatusFromNSPRError(PR_GetError());
  } else {
    *aSent = static_cast<PRUint32>(n);
  }
  ReleaseUse();
  return rv;
}

nsresult UdpSocket::Receive(char* aBuffer, PRUint32 aCount, PRIntervalTime aTimeout,
                            PRUint32* aReceived) {
  *aReceived = 0;
  PRFileDesc* fd = nullptr;
  PRFileDesc* wake = nullptr;
  nsresult rv = Acquire(&fd, &wake);
  if (NS_FAILED(rv)) return rv;
  // Wait for a datagram or for Close, which sets the wake event.
  PRPollDesc polls[2] = {{fd, PR_POLL_READ, 0}, {wake, PR_POLL_READ, 0}};
  PRInt32 ready = PR_Poll(polls, 2, aTimeout);
  PRInt32 n = -1;
  PRErrorCode error = 0;
  if (ready == 0) {
    error = PR_IO_TIMEOUT_ERROR;
  } else if (ready < 0) {
    error = PR_GetError();
  } else if (!(polls[1].out_flags & PR_POLL_READ)) {
    PRInt32 want = aCount > PR_INT32_MAX ? PR_INT32_MAX : static_cast<PRInt32>(aCount);
    // The poll has done the waiting, so this call must not wait again. An error flagged on the
    // socket also leads here, and PR_Recv then reports it, for example as a refused connection.
    n = PR_Recv(fd, aBuffer, want, 0, PR_INTERVAL_NO_WAIT);
    if (n < 0) error = PR_GetError();
  }
  {
    orvex::MutexLock guard(mLock);
    // A close reason outranks the I/O result, so a datagram read just as Close ran is dropped. An
    // empty datagram has n equal to 0 and counts as success.
    if (NS_FAILED(mCondition)) {
      rv = mCondition;
    } else if (n < 0) {
      rv = StatusFromNSPRError(error);
    } else {
      *aReceived = static_cast<PRUint32>(n);
    }
  }
  ReleaseUse();
  return rv;
}

nsresult UdpSocket::Available(PRUint32* aResult) {
  *aResult = 0;
  PRFileDesc* fd = nullptr;
  nsresult rv = Acquire(&fd);
  if (NS_FAILED(rv)) return rv;
  PRInt32 n = PR_Available(fd);
  if (n < 0) {
    rv = StatusFromNSPRError(PR_GetError());
  } else {
    *aResult = static_cast<PRUint32>(n);
  }
  ReleaseUse();
  return rv;
}

void UdpSocket::Close(nsresult aReason) {
  orvex::MutexLock guard(mLock);
  if (NS_FAILED(mCondition) && !mFd) return;
  // Closing before Open also uses up the single attempt, so a later Open returns the close reason
  // without creating a socket.
  mOpened = true;
  mCondition = NS_FAILED(aReason) ? aReason : NS_BASE_STREAM_CLOSED;
  if (!mFd) return;
  // mCondition is already set, so a woken receive finds the reason. The wait below gives up the
  // lock so that ReleaseUse can take it. The event does not interrupt a Send, which has to return
  // by itself.
  PR_SetPollableEvent(mWakeEvent);
  while (mUsers > 0) guard.Wait(mIdle);
  PR_Close(mFd);
  PR_DestroyPollableEvent(mWakeEvent);
  mFd = nullptr;
  mWakeEvent = nullptr;
}

bool UdpSocket::IsAlive() {
  orvex::MutexLock guard(mLock);
  // While Close waits for users mFd is still set, so the condition has to be checked as well.
  return mFd && NS_SUCCEEDED(mCondition);
}

}  // namespace orvex::sockets
