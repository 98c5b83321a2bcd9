/*
 * Connects the transport and stream interfaces to one shared UdpSocket. Opening a stream goes
 * through PrepareOpen, which claims that kind of stream and opens the socket, and then through
 * HandOutStream, which makes the object. Reads and writes pass straight to the socket with the
 * time-out that the transport holds at that moment. Closing a stream affects that stream alone,
 * while closing the transport closes the socket under both.
 */
#include "nsUDPSocketTransport.h"

#include <new>

#include "nsString.h"

NS_IMPL_THREADSAFE_ISUPPORTS2(nsUDPSocketTransport, nsISocketTransport, nsITransport)
NS_IMPL_THREADSAFE_ISUPPORTS1(nsUDPSocketInputStream, nsIInputStream)
NS_IMPL_THREADSAFE_ISUPPORTS1(nsUDPSocketOutputStream, nsIOutputStream)

nsUDPSocketTransport::nsUDPSocketTransport(std::string aHost, PRUint16 aPort)
    : mHost(std::move(aHost)), mPort(aPort) {}

nsresult nsUDPSocketTransport::PrepareOpen(PRUint32 aFlags, bool nsUDPSocketTransport::*aOpenedFlag) {
  // Comes before the flag is touched, so a call without OPEN_BLOCKING does not use up the stream.
  if (!(aFlags & OPEN_BLOCKING)) return NS_ERROR_NOT_IMPLEMENTED;
  {
    // Test and set happen under one lock, so of two threads asking for the same stream just one
    // gets past. The lock is released before Open, so that the time-out methods need not wait for
    // it.
    orvex::MutexLock guard(mLock);
    if (this->*aOpenedFlag) return NS_ERROR_ALREADY_OPENED;
    this->*aOpenedFlag = true;
  }
  return mSocket.Open(mHost, mPort);
}

// Makes the stream S once the socket is set up.
template <class S, class I>
static nsresult HandOutStream(nsresult aPrepared, nsUDPSocketTransport* aTransport, I** aResult) {
  if (NS_FAILED(aPrepared)) return aPrepared;
  // The stream keeps a counted reference to the transport, so the socket lives on even if the
  // caller releases the transport first.
  S* stream = new (std::nothrow) S(aTransport);
  if (!stream) return NS_ERROR_OUT_OF_MEMORY;
  NS_ADDREF(*aResult = stream);
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketTransport::OpenInputStream(PRUint32 aFlags, PRUint32, PRUint32,
                                                    nsIInputStream** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  // PrepareOpen runs before HandOutStream is entered, and its status decides whether a stream is
  // made. The two unnamed size parameters are ignored.
  return HandOutStream<nsUDPSocketInputStream>(PrepareOpen(aFlags, &nsUDPSocketTransport::mInputOpened), this, aResult);
}

NS_IMETHODIMP nsUDPSocketTransport::OpenOutputStream(PRUint32 aFlags, PRUint32, PRUint32,
                                                     nsIOutputStream** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  return HandOutStream<nsUDPSocketOutputStream>(PrepareOpen(aFlags, &nsUDPSocketTransport::mOutputOpened), this, aResult);
}

NS_IMETHODIMP nsUDPSocketTransport::Close(nsresult aReason) {
  mSocket.Close(aReason);
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketTransport::GetHost(nsACString_internal& aHost) {
  return aHost.Assign(mHost.data(), uint32_t(mHost.size())) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

NS_IMETHODIMP nsUDPSocketTransport::GetPort(PRInt32* aPort) {
  if (!aPort) return NS_ERROR_NULL_POINTER;
  *aPort = mPort;
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketTransport::GetTimeout(PRUint32 aType, PRUint32* aSeconds) {
  if (!aSeconds) return NS_ERROR_NULL_POINTER;
  // aType is unsigned, so this one test keeps the index inside the two-element array.
  if (aType > TIMEOUT_READ_WRITE) return NS_ERROR_ILLEGAL_VALUE;
  orvex::MutexLock guard(mLock);
  *aSeconds = mTimeouts[aType];
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketTransport::SetTimeout(PRUint32 aType, PRUint32 aSeconds) {
  if (aType > TIMEOUT_READ_WRITE) return NS_ERROR_ILLEGAL_VALUE;
  orvex::MutexLock guard(mLock);
  // Takes effect at the next read or write, as each one asks IOTimeout again. Only the
  // TIMEOUT_READ_WRITE entry is used for that.
  mTimeouts[aType] = aSeconds;
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketTransport::IsAlive(PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = mSocket.IsAlive() ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

// For example, 10 gives ten seconds, 30000 is cut to 21600, and PR_UINT32_MAX means waiting
// without limit.
PRIntervalTime nsUDPSocketTransport::IOTimeout() {
  PRUint32 seconds;
  {
    orvex::MutexLock guard(mLock);
    seconds = mTimeouts[TIMEOUT_READ_WRITE];
  }
  // Must come before the cut below, which would turn "no limit" into six hours.
  if (seconds == PR_UINT32_MAX) return PR_INTERVAL_NO_TIMEOUT;
  // An NSPR interval holds about six hours at the finest tick rate; longer
  // time-outs are cut to that.
  constexpr PRUint32 kLongest = 6 * 3600;
  return PR_SecondsToInterval(seconds < kLongest ? seconds : kLongest);
}

NS_IMETHODIMP nsUDPSocketInputStream::Close() {
  // Only later calls see this. A Read that has already passed its check goes on, since the socket
  // is left alone.
  mClosed = true;
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketInputStream::Available(PRUint32* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = 0;
  if (mClosed) return NS_BASE_STREAM_CLOSED;
  return mTransport->Socket().Available(aResult);
}

NS_IMETHODIMP nsUDPSocketInputStream::Read(char* aBuffer, PRUint32 aCount, PRUint32* aReadCount) {
  if (!aReadCount) return NS_ERROR_NULL_POINTER;
  *aReadCount = 0;
  // A null buffer is allowed when aCount is 0.
  if (!aBuffer && aCount) return NS_ERROR_NULL_POINTER;
  if (mClosed) return NS_BASE_STREAM_CLOSED;
  return mTransport->Socket().Receive(aBuffer, aCount, mTransport->IOTimeout(), aReadCount);
}

NS_IMETHODIMP nsUDPSocketInputStream::IsNonBlocking(PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketOutputStream::Close() {
  mClosed = true;
  return NS_OK;
}

NS_IMETHODIMP nsUDPSocketOutputStream::Flush() {
  // Write hands its bytes directly to the socket, so there is nothing to flush.
  return mClosed ? NS_BASE_STREAM_CLOSED : NS_OK;
}

NS_IMETHODIMP nsUDPSocketOutputStream::Write(const char* aBuffer, PRUint32 aCount,
                                             PRUint32* aWriteCount) {
  if (!aWriteCount) return NS_ERROR_NULL_POINTER;
  *aWriteCount = 0;
  if (!aBuffer && aCount) return NS_ERROR_NULL_POINTER;
  if (mClosed) return NS_BASE_STREAM_CLOSED;
  // The time-out is fetched first, and IOTimeout releases the transport's lock before Send starts,
  // so a long send does not block SetTimeout.
  return mTransport->Socket().Send(aBuffer, aCount, mTransport->IOTimeout(), aWriteCount);
}

NS_IMETHODIMP nsUDPSocketOutputStream::IsNonBlocking(PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = PR_FALSE;
  return NS_OK;
}
