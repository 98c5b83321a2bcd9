// GetKeyForURI over real URIs, and over a URI whose accessors fail.
#include <gtest/gtest.h>

#include <string>

#include "nsCOMPtr.h"
#include "nsIURI.h"
#include "nsNetUtil.h"
#include "nsString.h"
#include "urlclassifier/nsUrlClassifierUtils.h"

namespace {

// Checks the lookup key that GetKeyForURI builds from a URI: canonical host followed by canonical
// path and query, with scheme, port and fragment dropped. A table drives real URIs through
// NS_NewURIDirect and compares both status and key text. The remaining tests cover refusals, where
// the key must stay as it was, and a stub URI whose path accessor fails after its host was read.
// Strings are compared through a copy made by length, so a zero byte inside a key would not cut
// the comparison short.
std::string Str(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }

struct KeyCase {
  const char* url;
  nsresult rv;
  const char* key;  // what the key holds afterwards (it starts as "")
};

const KeyCase kKeys[] = {
    {"http://www.Example.com/a//b?x=1#frag", NS_OK, "www.example.com/a/b?x=1"},
    {"http://www.example.com", NS_OK, "www.example.com/"},
    {"HTTPS://WWW.EXAMPLE.COM.:8443/%7Euser/./x/../y", NS_OK, "www.example.com/~user/y"},
    {"http://0x7f.1/%2561", NS_OK, "127.0.0.1/a"},
    {"http://3279880203/", NS_OK, "195.127.0.11/"},
    {"http://a.b/ sp ace/\xC3\xA9", NS_OK, "a.b/%20sp%20ace/%C3%A9"},
    {"http://m\xC3\xBCnchen.de/", NS_OK, "xn--mnchen-3ya.de/"},
    {"http://[::1]/x", NS_OK, "[::1]/x"},
    {"http://h/q?a=%2541#f#g", NS_OK, "h/q?a=A"},
    {"view-source:http://Nested.example/p?q#r", NS_OK, "nested.example/p?q"},
    {"file:///etc/passwd", NS_ERROR_MALFORMED_URI, ""},
    {"about:blank", NS_ERROR_MALFORMED_URI, ""},
    {"mailto:someone@example.com", NS_ERROR_MALFORMED_URI, ""},
    {"view-source:about:blank", NS_ERROR_MALFORMED_URI, ""},
};

TEST(urlclassifier_key, KeysOfURLs) {
  nsUrlClassifierUtils utils;
  utils.Init();
  for (const KeyCase& c : kKeys) {
    nsCOMPtr<nsIURI> uri;
    nsCString urlText(c.url);
    // A fatal check, since a failed parse leaves no usable URI for the call below; it also ends
    // the test, so later rows do not run.
    ASSERT_EQ(NS_NewURIDirect(getter_AddRefs(uri), urlText), NS_OK) << c.url;
    nsCString key;
    EXPECT_EQ(utils.GetKeyForURI(uri, key), c.rv) << c.url;
    EXPECT_EQ(Str(key), c.key) << c.url;
  }
}

TEST(urlclassifier_key, NoHostLeavesKeyUntouched) {
  nsUrlClassifierUtils utils;
  nsCOMPtr<nsIURI> uri;
  nsCString urlText("about:blank");
  ASSERT_EQ(NS_NewURIDirect(getter_AddRefs(uri), urlText), NS_OK);
  // Starts non-empty so that clearing the key on failure would show, which the table's empty start
  // cannot reveal.
  nsCString key("kept");
  // The table expects NS_ERROR_MALFORMED_URI for the same URL, so this literal pins that
  // constant's numeric value.
  EXPECT_EQ(utils.GetKeyForURI(uri, key), static_cast<nsresult>(0x804B000A));
  EXPECT_EQ(Str(key), "kept");
}

TEST(urlclassifier_key, NullURIIsRefused) {
  nsUrlClassifierUtils utils;
  nsCString key("kept");
  EXPECT_EQ(utils.GetKeyForURI(nullptr, key), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(Str(key), "kept");
}

// A URI with a host whose path accessor fails.
class BrokenPathURI final : public nsIURI {
 public:
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aResult) override {
    return NS_QueryInterfaceByTable<BrokenPathURI, nsIURI>(this, aIID, aResult);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++mCount; }
  NS_IMETHOD_(nsrefcnt) Release() override { return --mCount; }  // lives on the stack
  NS_IMETHOD GetSpec(nsACString_internal& s) override { return s.Assign("x://Host/") ? NS_OK : NS_ERROR_OUT_OF_MEMORY; }
  NS_IMETHOD GetScheme(nsACString_internal& s) override { return s.Assign("x") ? NS_OK : NS_ERROR_OUT_OF_MEMORY; }
  // Mixed case on purpose: the "host" expected later proves the host was already canonicalised
  // when the path failed.
  NS_IMETHOD GetAsciiHost(nsACString_internal& s) override { return s.Assign("Host") ? NS_OK : NS_ERROR_OUT_OF_MEMORY; }
  NS_IMETHOD GetHost(nsACString_internal& s) override { return GetAsciiHost(s); }
  NS_IMETHOD GetPort(PRInt32* p) override { return *p = -1, NS_OK; }
  NS_IMETHOD GetPath(nsACString_internal&) override { return NS_ERROR_NOT_AVAILABLE; }
  NS_IMETHOD GetSpecIgnoringRef(nsACString_internal& s) override { return GetSpec(s); }
  NS_IMETHOD SchemeIs(const char*, PRBool* r) override { return *r = PR_FALSE, NS_OK; }
  NS_IMETHOD Equals(nsIURI*, PRBool* r) override { return *r = PR_FALSE, NS_OK; }
  // Starts at one for the stack variable itself, so balanced AddRef and Release calls bring it
  // back to one.
  nsrefcnt mCount = 1;
};

TEST(urlclassifier_key, FailingPathAccessorGivesItsStatusAfterTheHost) {
  nsUrlClassifierUtils utils;
  BrokenPathURI uri;
  nsCString key;
  EXPECT_EQ(utils.GetKeyForURI(&uri, key), NS_ERROR_NOT_AVAILABLE);
  // On this failure the key is left partly built, so callers must check the status before using
  // it.
  EXPECT_EQ(Str(key), "host");
  EXPECT_EQ(uri.mCount, 1u);  // every reference taken was given back
}

}  // namespace
