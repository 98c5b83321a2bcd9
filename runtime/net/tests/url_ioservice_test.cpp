// URI objects through the IO service: accessors, nested URIs, relative
// references and the failure statuses.
#include <gtest/gtest.h>

#include <string>

#include "nsCOMPtr.h"
#include "nsIComponentRegistrar.h"
#include "nsINestedURI.h"
#include "nsIServiceManager.h"
#include "nsNetUtil.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"

namespace {

class url_ioservice : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK); }
  void TearDown() override { EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK); }
};

std::string Str(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }

struct AccessorCase {
  const char* urlText;
  const char* scheme;
  const char* asciiHost;
  const char* host;
  PRInt32 port;
  const char* path;
  const char* specOut;
};

const AccessorCase kAccessorCases[] = {
    {"HTTP://User@WWW.Example.COM:8080/a/./b/../c?Q=1#Frag", "http", "www.example.com",
     "www.example.com", 8080, "/a/c?Q=1#Frag", "http://User@www.example.com:8080/a/c?Q=1#Frag"},
    {"https://m\xC3\xBCnchen.de/", "https", "xn--mnchen-3ya.de", "m\xC3\xBCnchen.de", -1, "/",
     "https://xn--mnchen-3ya.de/"},
    {"http://0x7f.1:80", "http", "127.0.0.1", "127.0.0.1", -1, "/", "http://127.0.0.1/"},
    {"http://[::1]/x", "http", "[::1]", "[::1]", -1, "/x", "http://[::1]/x"},
    {"file:///etc/passwd", "file", "", "", -1, "/etc/passwd", "file:///etc/passwd"},
    {"about:blank", "about", "", "", -1, "blank", "about:blank"},
    {" http://h/ a b\t ", "http", "h", "h", -1, "/%20a%20b", "http://h/%20a%20b"},
};

TEST_F(url_ioservice, ServiceIsRegisteredUnderItsContract) {
  nsresult rv = NS_ERROR_FAILURE;
  nsCOMPtr<nsIIOService> io = do_GetService(NS_IOSERVICE_CONTRACTID, &rv);
  ASSERT_EQ(rv, NS_OK);
  ASSERT_TRUE(io);

  nsCOMPtr<nsIComponentRegistrar> registrar;
  ASSERT_EQ(NS_GetComponentRegistrar(getter_AddRefs(registrar)), NS_OK);
  nsCID cid;
  ASSERT_EQ(registrar->ContractIDToCID(NS_IOSERVICE_CONTRACTID, &cid), NS_OK);
  const nsCID expected = NS_IOSERVICE_CID;
  EXPECT_TRUE(cid.Equals(expected));
}

TEST_F(url_ioservice, Accessors) {
  for (const AccessorCase& c : kAccessorCases) {
    SCOPED_TRACE(c.urlText);
    nsCOMPtr<nsIURI> uri;
    ASSERT_EQ(NS_NewURI(getter_AddRefs(uri), c.urlText), NS_OK);
    ASSERT_TRUE(uri);
    nsCString s;
    PRInt32 port = 0;
    EXPECT_EQ(uri->GetScheme(s), NS_OK);
    EXPECT_EQ(Str(s), c.scheme);
    EXPECT_EQ(uri->GetAsciiHost(s), NS_OK);
    EXPECT_EQ(Str(s), c.asciiHost);
    EXPECT_EQ(uri->GetHost(s), NS_OK);
    EXPECT_EQ(Str(s), c.host);
    EXPECT_EQ(uri->GetPort(&port), NS_OK);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(uri->GetPath(s), NS_OK);
    EXPECT_EQ(Str(s), c.path);
    EXPECT_EQ(uri->GetSpec(s), NS_OK);
    EXPECT_EQ(Str(s), c.specOut);
    PRBool is = PR_FALSE;
    EXPECT_EQ(uri->SchemeIs(c.scheme, &is), NS_OK);
    EXPECT_TRUE(is);
  }
}

TEST_F(url_ioservice, FailureStatuses) {
  struct {
    const char* urlText;
    nsresult rv;
  } const kFailures[] = {
      {"", NS_ERROR_URL_MISSING_SCHEME},
      {"not a url", NS_ERROR_URL_MISSING_SCHEME},
      {"http://", NS_ERROR_URL_HOST_MISSING},
      {"http://exa mple.com/", NS_ERROR_URL_INVALID_HOST},
      {"http://exa%mple.com/", NS_ERROR_URL_INVALID_HOST},
      {"http://1.2.3.4.5/", NS_ERROR_URL_INVALID_HOST},
      {"http://h:123456/", NS_ERROR_URL_INVALID_PORT},
      {"view-source:nothing", NS_ERROR_URL_MISSING_SCHEME},
      {"view-source:view-source:http://h/", NS_ERROR_MALFORMED_URI},
  };
  for (const auto& f : kFailures) {
    nsCOMPtr<nsIURI> uri;
    EXPECT_EQ(NS_NewURI(getter_AddRefs(uri), f.urlText), f.rv) << f.urlText;
    EXPECT_FALSE(uri) << f.urlText;
  }
  EXPECT_EQ(NS_NewURI(nullptr, "http://h/"), NS_ERROR_NULL_POINTER);
}

TEST_F(url_ioservice, ViewSourceIsNested) {
  nsCOMPtr<nsIURI> uri;
  ASSERT_EQ(NS_NewURI(getter_AddRefs(uri), "view-source:HTTP://A.com/x?y#z"), NS_OK);
  nsCString s;
  uri->GetSpec(s);
  EXPECT_EQ(Str(s), "view-source:http://a.com/x?y#z");
  uri->GetAsciiHost(s);
  EXPECT_EQ(Str(s), "");
  EXPECT_EQ(uri->GetSpecIgnoringRef(s), NS_OK);
  EXPECT_EQ(Str(s), "view-source:http://a.com/x?y");
  PRBool isViewSource = PR_FALSE;
  EXPECT_EQ(uri->SchemeIs("VIEW-Source", &isViewSource), NS_OK);
  EXPECT_TRUE(isViewSource);
  EXPECT_EQ(uri->SchemeIs("http", &isViewSource), NS_OK);
  EXPECT_FALSE(isViewSource);
  EXPECT_EQ(uri->SchemeIs("view", &isViewSource), NS_OK);
  EXPECT_FALSE(isViewSource);
  EXPECT_EQ(uri->SchemeIs("view-sources", &isViewSource), NS_OK);
  EXPECT_FALSE(isViewSource);
  EXPECT_EQ(uri->SchemeIs(nullptr, &isViewSource), NS_ERROR_NULL_POINTER);

  nsCOMPtr<nsINestedURI> nested = do_QueryInterface(uri);
  ASSERT_TRUE(nested);
  nsCOMPtr<nsIURI> inner;
  ASSERT_EQ(nested->GetInnermostURI(getter_AddRefs(inner)), NS_OK);
  ASSERT_TRUE(inner);
  inner->GetAsciiHost(s);
  EXPECT_EQ(Str(s), "a.com");
  inner->GetPath(s);
  EXPECT_EQ(Str(s), "/x?y#z");

  nsCOMPtr<nsINestedURI> notNested = do_QueryInterface(inner);
  EXPECT_FALSE(notNested);
}

TEST_F(url_ioservice, RelativeToBase) {
  nsCOMPtr<nsIURI> base;
  ASSERT_EQ(NS_NewURI(getter_AddRefs(base), "http://h.com/a/b?q"), NS_OK);
  struct {
    const char* ref;
    const char* urlText;
  } const kRefs[] = {
      {"c", "http://h.com/a/c"},
      {"../d#f", "http://h.com/d#f"},
      {"//other/", "http://other/"},
      {"#top", "http://h.com/a/b?q#top"},
      {"https:x", "https://x/"},
  };
  for (const auto& r : kRefs) {
    nsCOMPtr<nsIURI> uri;
    ASSERT_EQ(NS_NewURI(getter_AddRefs(uri), r.ref, base), NS_OK) << r.ref;
    nsCString s;
    uri->GetSpec(s);
    EXPECT_EQ(Str(s), r.urlText) << r.ref;
  }
}

TEST(url_ioservice_without_runtime, DirectParsingWorksAndTheServiceIsAbsent) {
  nsCOMPtr<nsIURI> uri;
  EXPECT_EQ(NS_NewURI(getter_AddRefs(uri), "http://h/"), NS_ERROR_NOT_INITIALIZED);
  nsCString urlText("http://H/");
  ASSERT_EQ(NS_NewURIDirect(getter_AddRefs(uri), urlText), NS_OK);
  nsCString s;
  uri->GetSpec(s);
  EXPECT_EQ(Str(s), "http://h/");
}

}  // namespace
