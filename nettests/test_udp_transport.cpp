// Exchanges one datagram between a plain NSPR UDP socket bound to the
// loopback port 9050 and a "udp" transport of the socket transport service.
// Silent when everything works; failures print a line on standard error
// and make the exit status 255.

#include <prerror.h>
#include <prio.h>
#include <prnetdb.h>

#include <cstdio>
#include <cstring>

#include "nsCOMPtr.h"
#include "nsIComponentRegistrar.h"
#include "nsIIOService.h"
#include "nsIInputStream.h"
#include "nsIOutputStream.h"
#include "nsIServiceManager.h"
#include "nsISocketTransport.h"
#include "nsISocketTransportService.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"

namespace {

const PRUint32 kTestWord = 0xFF0056A9;
const PRUint16 kPort = 9050;

void FailNSPR(const char* aMessage) {
  PRErrorCode code = PR_GetError();
  fprintf(stderr, "FAIL nspr: %s: (%08x) %s\n", aMessage, static_cast<unsigned>(code),
          PR_ErrorToString(code, PR_LANGUAGE_I_DEFAULT));
}

void FailRuntime(const char* aMessage, nsresult aStatus) {
  fprintf(stderr, "FAIL UDPSocket: %s: %08x\n", aMessage, static_cast<unsigned>(aStatus));
}

// The array reference admits exactly four bytes, and memcpy reads them without alignment trouble.
// The word travels in host byte order, which suffices because both ends run on one machine.
bool IsTestWord(const char (&aBytes)[4]) {
  PRUint32 value;
  memcpy(&value, aBytes, sizeof(value));
  return value == kTestWord;
}

// Steps 3 to 6: the server socket, bound to loopback:9050 when it can be.
PRFileDesc* OpenServer(PRNetAddr* aAddress, int* aStatus) {
  PRFileDesc* server = PR_OpenUDPSocket(PR_AF_INET);
  if (!server) {
    *aStatus = -1;
    return nullptr;
  }
  PRSocketOptionData option;
  option.option = PR_SockOpt_Nonblocking;
  // With a blocking socket PR_RecvFrom waits up to its timeout; a nonblocking one would fail at
  // once if the datagram had not arrived yet.
  option.value.non_blocking = PR_FALSE;
  if (PR_SetSocketOption(server, &option) != PR_SUCCESS) {
    FailNSPR("Failed to set server socket as blocking");
    *aStatus = -1;
  }
  if (PR_InitializeNetAddr(PR_IpAddrLoopback, kPort, aAddress) != PR_SUCCESS) {
    FailNSPR("Failed to initialize loopback address");
    *aStatus = -1;
  }
  // Binding has to come before the transport writes, because a datagram sent to a port nobody has
  // bound is lost.
  if (PR_Bind(server, aAddress) != PR_SUCCESS) {
    FailNSPR("Failed to bind server socket");
    *aStatus = -1;
  }
  // The socket is returned even when a step above failed. The failure is kept in *aStatus, and
  // main still has to close the socket.
  return server;
}

}  // namespace

int main() {
  nsIServiceManager* servMan = nullptr;
  NS_InitORVEX2(&servMan, nullptr, nullptr);

  // Only a service manager that yields a registrar sets this to 0. Later steps can only put it
  // back to -1, so one failure decides the exit status while the remaining steps still run.
  int status = -1;
  nsCOMPtr<nsIComponentRegistrar> registrar = do_QueryInterface(servMan);
  if (registrar) {
    registrar->AutoRegister(nullptr);
    status = 0;
  }

  PRNetAddr serverAddress;
  memset(&serverAddress, 0, sizeof(serverAddress));
  PRFileDesc* server = OpenServer(&serverAddress, &status);

  nsresult rv;
  nsCOMPtr<nsISupports> ioService = do_GetService(NS_IOSERVICE_CONTRACTID);
  nsCOMPtr<nsISocketTransportService> sts = do_GetService(NS_SOCKETTRANSPORTSERVICE_CONTRACTID, &rv);
  if (NS_FAILED(rv)) {
    FailRuntime("Cannot get socket transport service", rv);
    status = -1;
  }

  nsCOMPtr<nsISocketTransport> transport;
  if (sts) {
    const char* protocol = "udp";
    // The 9 is the length of "localhost", and the 1 is the number of entries at &protocol. The
    // port is the one the server socket is bound to, so writes on this transport reach that
    // socket.
    rv = sts->CreateTransport(&protocol, 1, nsDependentCString("localhost", 9), kPort, nullptr,
                              getter_AddRefs(transport));
    if (NS_FAILED(rv)) {
      FailRuntime("Cannot create transport", rv);
      status = -1;
    }
  } else {
    status = -1;
  }

  nsCOMPtr<nsIOutputStream> outstream;
  if (transport) {
    // OPEN_BLOCKING lets the plain Write and Read calls below wait for completion, with no
    // callback or event loop.
    rv = transport->OpenOutputStream(nsITransport::OPEN_BLOCKING, 0, 0, getter_AddRefs(outstream));
    if (NS_FAILED(rv)) {
      FailRuntime("Cannot open output stream", rv);
      status = -1;
    }
  } else {
    status = -1;
  }

  if (outstream) {
    char data[4];
    memcpy(data, &kTestWord, sizeof(data));
    PRUint32 count = 0;
    rv = outstream->Write(data, sizeof(data), &count);
    if (NS_FAILED(rv)) {
      FailRuntime("Cannot write to output stream", rv);
      status = -1;
    }
    // A successful status can still go with a short write, so the count is checked separately;
    // anything but 4 fails the run.
    if (count != sizeof(data)) status = -1;
  } else {
    status = -1;
  }

  if (server) {
    char received[4] = {0, 0, 0, 0};
    // On success this overwrites serverAddress, until now the bound address, with the sender's
    // address. The reply below relies on that to reach the port the transport sent from. The last
    // argument is a timeout in NSPR interval ticks, and n is -1 on an error or timeout.
    PRInt32 n = PR_RecvFrom(server, received, sizeof(received), 0, &serverAddress, 1);
    if (n != 4) {
      status = -1;
    } else if (!IsTestWord(received)) {
      FailNSPR("Did not read expected data from NSPR");
      status = -1;
    }
    char reply[4];
    memcpy(reply, &kTestWord, sizeof(reply));
    // The reply is sent before the input stream is opened; it waits in the transport's socket
    // until the Read below collects it.
    if (PR_SendTo(server, reply, sizeof(reply), 0, &serverAddress, 1) != 4) {
      FailNSPR("Did not write enough bytes to NSPR");
      status = -1;
    }
  } else {
    status = -1;
  }

  nsCOMPtr<nsIInputStream> instream;
  if (transport) {
    rv = transport->OpenInputStream(nsITransport::OPEN_BLOCKING, 0, 0, getter_AddRefs(instream));
    if (NS_FAILED(rv)) {
      FailRuntime("Cannot open input stream", rv);
      status = -1;
    }
  }
  if (instream) {
    char data[4] = {0, 0, 0, 0};
    PRUint32 count = 0;
    rv = instream->Read(data, sizeof(data), &count);
    if (NS_FAILED(rv)) {
      FailRuntime("Cannot read from input stream", rv);
      status = -1;
    }
    // Only bytes that arrived are compared.
    if (count != sizeof(data) || !IsTestWord(data)) status = -1;
  } else {
    status = -1;
  }

  // These pointers would otherwise release their objects when main returns, which is after
  // NS_ShutdownORVEX. Clearing them here, streams before the transport and the transport before
  // its service, drops the references while the runtime is still up.
  instream = nullptr;
  outstream = nullptr;
  transport = nullptr;
  sts = nullptr;
  ioService = nullptr;
  registrar = nullptr;
  NS_IF_RELEASE(servMan);

  // The server is a plain NSPR descriptor with no owner object, so it is closed by hand, while
  // NSPR is still available to report an error.
  if (server && PR_Close(server) != PR_SUCCESS) {
    PRErrorCode code = PR_GetError();
    fprintf(stderr, "FAIL: Cannot close server: (%08x) %s\n", static_cast<unsigned>(code),
            PR_ErrorToString(code, PR_LANGUAGE_I_DEFAULT));
  }

  NS_ShutdownORVEX(nullptr);
  return status;
}
