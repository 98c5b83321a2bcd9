// UDP socket transports against a plain NSPR socket on loopback (an
// ephemeral port, so these tests run beside anything else).

#include <gtest/gtest.h>
#include <prio.h>
#include <prnetdb.h>

#include <chrono>
#include <thread>

#include "nsCOMPtr.h"
#include "nsIInputStream.h"
#include "nsIOutputStream.h"
#include "nsISocketTransport.h"
#include "nsSocketTransportService.h"
#include "nsString.h"
#include "udp_socket.h"

namespace {

// CreateTransport takes a const char**, so callers cast away the outer const of this shared array.
const char* const kUdp[] = {"udp"};

// A bound IPv4 loopback socket on a port of the system's choice.
class Peer {
 public:
  // Binding to port 0 lets the system pick a free port, and PR_GetSockName then reads back which
  // one it was. If any step fails, mPort stays 0, which a test can check through Port().
  Peer() {
    mFd = PR_OpenUDPSocket(PR_AF_INET);
    PRNetAddr addr;
    PR_InitializeNetAddr(PR_IpAddrLoopback, 0, &addr);
    if (mFd && PR_Bind(mFd, &addr) == PR_SUCCESS && PR_GetSockName(mFd, &addr) == PR_SUCCESS) {
      mPort = PR_ntohs(addr.inet.port);
    }
  }
  ~Peer() { Close(); }
  // Clearing mFd makes a second call harmless, so a test may close the peer early and the
  // destructor still runs without closing the descriptor twice.
  void Close() {
    if (mFd) PR_Close(mFd);
    mFd = nullptr;
  }
  PRUint16 Port() const { return mPort; }
  // Records the sender's address in mSender, which Reply needs. The five-second limit turns a lost
  // datagram into a failed check instead of a hung test.
  PRInt32 Receive(char* aBuffer, PRInt32 aSize) {
    return PR_RecvFrom(mFd, aBuffer, aSize, 0, &mSender, PR_SecondsToInterval(5));
  }
  // Answers whoever sent the last datagram, so a successful Receive has to come first. The
  // transport's own port is picked by the system, and the peer learns it only this way.
  PRInt32 Reply(const char* aData, PRInt32 aSize) {
    return PR_SendTo(mFd, aData, aSize, 0, &mSender, PR_SecondsToInterval(5));
  }

 private:
  PRFileDesc* mFd = nullptr;
  PRUint16 mPort = 0;
  PRNetAddr mSender;
};

// gtest builds a new fixture for each test, so tests share no service, streams or peer port.
class UdpTransportTest : public ::testing::Test {
 protected:
  // Checks the result with EXPECT because gtest's ASSERT macros need a function that returns void.
  // Tests of refused arguments pass the failure they want as aExpected.
  nsCOMPtr<nsISocketTransport> Make(const char* aHost, PRInt32 aPort, nsresult aExpected = NS_OK) {
    nsCOMPtr<nsISocketTransport> transport;
    EXPECT_EQ(service->CreateTransport(const_cast<const char**>(kUdp), 1, nsDependentCString(aHost),
                                       aPort, nullptr, getter_AddRefs(transport)),
              aExpected);
    return transport;
  }
  void OpenBoth(nsISocketTransport* aTransport) {
    ASSERT_EQ(aTransport->OpenOutputStream(nsITransport::OPEN_BLOCKING, 0, 0, getter_AddRefs(out)),
              NS_OK);
    ASSERT_EQ(aTransport->OpenInputStream(nsITransport::OPEN_BLOCKING, 0, 0, getter_AddRefs(in)),
              NS_OK);
  }

  nsCOMPtr<nsISocketTransportService> service = new nsSocketTransportService();
  nsCOMPtr<nsIOutputStream> out;
  nsCOMPtr<nsIInputStream> in;
  Peer peer;
};

// The peer is IPv4 only while "localhost" may also have an IPv6 address, so this round trip
// depends on the lookup preferring IPv4.
TEST_F(UdpTransportTest, DatagramBothWaysThroughLocalhost) {
  ASSERT_NE(peer.Port(), 0);
  nsCOMPtr<nsISocketTransport> transport = Make("localhost", peer.Port());
  OpenBoth(transport);
  PRUint32 written = 0;
  ASSERT_EQ(out->Write("ping", 4, &written), NS_OK);
  EXPECT_EQ(written, 4u);
  char buffer[16];
  ASSERT_EQ(peer.Receive(buffer, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  ASSERT_EQ(peer.Reply("pong!", 5), 5);
  PRUint32 read = 0;
  ASSERT_EQ(in->Read(buffer, sizeof(buffer), &read), NS_OK);
  EXPECT_EQ(std::string(buffer, read), "pong!");
  PRBool alive = PR_FALSE;
  transport->IsAlive(&alive);
  EXPECT_TRUE(alive);
}

TEST_F(UdpTransportTest, EachWriteIsOneDatagramAndEachReadOne) {
  nsCOMPtr<nsISocketTransport> transport = Make("127.0.0.1", peer.Port());
  OpenBoth(transport);
  PRUint32 n = 0;
  out->Write("abc", 3, &n);
  out->Write("defgh", 5, &n);
  char buffer[16];
  // Sizes of 3 and then 5 show that the two writes were not merged; a byte stream could have
  // delivered all 8 at once.
  EXPECT_EQ(peer.Receive(buffer, sizeof(buffer)), 3);
  EXPECT_EQ(peer.Receive(buffer, sizeof(buffer)), 5);
  peer.Reply("0123456789", 10);
  peer.Reply("xy", 2);
  // A short buffer gets the start of the datagram; the rest is dropped.
  ASSERT_EQ(in->Read(buffer, 4, &n), NS_OK);
  EXPECT_EQ(std::string(buffer, n), "0123");
  // The second read starts at "xy", not at "456789", so the unread tail of the first datagram is
  // not kept for later.
  ASSERT_EQ(in->Read(buffer, sizeof(buffer), &n), NS_OK);
  EXPECT_EQ(std::string(buffer, n), "xy");
}

TEST_F(UdpTransportTest, ReadTimesOutWhenNothingArrives) {
  nsCOMPtr<nsISocketTransport> transport = Make("127.0.0.1", peer.Port());
  ASSERT_EQ(transport->SetTimeout(nsISocketTransport::TIMEOUT_READ_WRITE, 1), NS_OK);
  OpenBoth(transport);
  char buffer[4];
  // Starts at a nonzero value so that the check for 0 proves that Read sets the count even when it
  // fails.
  PRUint32 n = 7;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(in->Read(buffer, sizeof(buffer), &n), NS_ERROR_NET_TIMEOUT);
  EXPECT_EQ(n, 0u);
  // The bound lies between the one second set here and the default of ten, so a transport that
  // ignored SetTimeout would fail, while a slow machine still has room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(UdpTransportTest, PeerThatDoesNotListenIsRefused) {
  // The port number is saved before the peer closes, which leaves an address on loopback where
  // nothing listens.
  PRUint16 port = peer.Port();
  peer.Close();
  nsCOMPtr<nsISocketTransport> transport = Make("127.0.0.1", port);
  transport->SetTimeout(nsISocketTransport::TIMEOUT_READ_WRITE, 2);
  OpenBoth(transport);
  PRUint32 n = 0;
  // The write succeeds because UDP only hands the datagram to the system. The refusal comes back
  // afterwards and is reported by the next call on the connected socket, here the read.
  EXPECT_EQ(out->Write("x", 1, &n), NS_OK);
  char buffer[4];
  EXPECT_EQ(in->Read(buffer, sizeof(buffer), &n), NS_ERROR_CONNECTION_REFUSED);
}

TEST_F(UdpTransportTest, HostThatDoesNotResolveFailsTheOpen) {
  // The .invalid top-level domain is reserved and does not resolve. Creating the transport still
  // succeeds, since the name is looked up only when a stream is opened.
  nsCOMPtr<nsISocketTransport> transport = Make("no-such-host.invalid", 9);
  EXPECT_EQ(transport->OpenOutputStream(nsITransport::OPEN_BLOCKING, 0, 0, getter_AddRefs(out)),
            NS_ERROR_UNKNOWN_HOST);
  EXPECT_FALSE(out);
  // The other stream reports the same outcome.
  EXPECT_EQ(transport->OpenInputStream(nsITransport::OPEN_BLOCKING, 0, 0, getter_AddRefs(in)),
            NS_ERROR_UNKNOWN_HOST);
}

TEST_F(UdpTransportTest, ClosedStreamsAndTransportsGiveStatuses) {
  nsCOMPtr<nsISocketTransport> transport = Make("127.0.0.1", peer.Port());
  OpenBoth(transport);
  PRUint32 n = 0;
  char buffer[4];
  EXPECT_EQ(out->Close(), NS_OK);
  // Closing twice is allowed and gives success both times.
  EXPECT_EQ(out->Close(), NS_OK);
  EXPECT_EQ(out->Write("x", 1, &n), NS_BASE_STREAM_CLOSED);
  // Opening a stream again is refused.
  nsCOMPtr<nsIOutputStream> again;
  EXPECT_EQ(transport->OpenOutputStream(nsITransport::OPEN_BLOCKING, 0, 0, getter_AddRefs(again)),
            NS_ERROR_ALREADY_OPENED);
  // Closing with NS_OK still has to leave a failure status for later reads, and that status is
  // NS_BASE_STREAM_CLOSED.
  transport->Close(NS_OK);
  EXPECT_EQ(in->Read(buffer, sizeof(buffer), &n), NS_BASE_STREAM_CLOSED);
  // Starts as true so that the check below shows that IsAlive wrote its answer.
  PRBool alive = PR_TRUE;
  transport->IsAlive(&alive);
  EXPECT_FALSE(alive);
}

TEST_F(UdpTransportTest, CloseWakesABlockedRead) {
  nsCOMPtr<nsISocketTransport> transport = Make("127.0.0.1", peer.Port());
  // Thirty seconds is far beyond the five allowed below, so the read can end in time only if Close
  // wakes it.
  transport->SetTimeout(nsISocketTransport::TIMEOUT_READ_WRITE, 30);
  OpenBoth(transport);
  nsresult readStatus = NS_OK;
  std::thread reader([&] {
    char buffer[4];
    PRUint32 n = 0;
    readStatus = in->Read(buffer, sizeof(buffer), &n);
  });
  // Gives the reader time to block in Read. Should it start later than that, it still gets the
  // abort status, because the socket keeps the reason for its closing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto start = std::chrono::steady_clock::now();
  transport->Close(NS_ERROR_ABORT);
  // readStatus is written by the reader thread without a lock, so it may be read only after the
  // join.
  reader.join();
  EXPECT_EQ(readStatus, NS_ERROR_ABORT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(UdpTransportTest, UnsupportedRequestsAreRefused) {
  nsCOMPtr<nsISocketTransport> transport;
  const char* tcp[] = {"tcp"};
  // Each entry alone would be accepted; it is the count of two that is refused.
  const char* two[] = {"udp", "udp"};
  nsLiteralCString host("localhost");
  EXPECT_EQ(service->CreateTransport(tcp, 1, host, 1, nullptr, getter_AddRefs(transport)),
            NS_ERROR_UNKNOWN_SOCKET_TYPE);
  EXPECT_EQ(service->CreateTransport(two, 2, host, 1, nullptr, getter_AddRefs(transport)),
            NS_ERROR_UNKNOWN_SOCKET_TYPE);
  EXPECT_EQ(service->CreateTransport(nullptr, 0, host, 1, nullptr, getter_AddRefs(transport)),
            NS_ERROR_UNKNOWN_SOCKET_TYPE);
  // 65536 is one above the highest port and would become 0 if cut to 16 bits, so the range has to
  // be checked before narrowing.
  Make("localhost", 65536, NS_ERROR_ILLEGAL_VALUE);
  Make("localhost", -1, NS_ERROR_ILLEGAL_VALUE);
  Make("", 1, NS_ERROR_ILLEGAL_VALUE);
  EXPECT_EQ(service->CreateTransport(const_cast<const char**>(kUdp), 1, host, 1, nullptr, nullptr),
            NS_ERROR_NULL_POINTER);
  transport = Make("localhost", peer.Port());
  // Flags of 0 leave out OPEN_BLOCKING, and only blocking streams are offered.
  EXPECT_EQ(transport->OpenInputStream(0, 0, 0, getter_AddRefs(in)), NS_ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(transport->SetTimeout(7, 1), NS_ERROR_ILLEGAL_VALUE);
}

// The server sockets of this system are IPv4; a name with both kinds of
// address must give the IPv4 one.
TEST(ResolveHost, LoopbackNameGivesIPv4First) {
  PRNetAddr addr;
  ASSERT_EQ(orvex::sockets::ResolveHost("localhost", 9050, &addr), NS_OK);
  EXPECT_EQ(addr.raw.family, PR_AF_INET);
  // The port is stored in network byte order. 9050 is 0x235A, which a little-endian machine would
  // read back as 23075 without PR_ntohs.
  EXPECT_EQ(PR_ntohs(addr.inet.port), 9050);
  EXPECT_EQ(addr.inet.ip, PR_htonl(PR_INADDR_LOOPBACK));
  // A numeric address skips the lookup, so the preference for IPv4 does not apply and the IPv6
  // family is kept.
  ASSERT_EQ(orvex::sockets::ResolveHost("::1", 7, &addr), NS_OK);
  EXPECT_EQ(addr.raw.family, PR_AF_INET6);
  EXPECT_EQ(orvex::sockets::ResolveHost("no-such-host.invalid", 7, &addr), NS_ERROR_UNKNOWN_HOST);
}

}  // namespace
