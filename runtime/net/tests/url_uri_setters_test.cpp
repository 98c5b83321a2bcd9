// The setters of the IO service's URI objects (nsIURL): the statuses they
// give, what the other accessors read afterwards, and the URIs that cannot
// be changed in place.
#include <gtest/gtest.h>

#include <string>

#include "nsCOMPtr.h"
#include "nsINestedURI.h"
#include "nsIURL.h"
#include "nsNetError.h"
#include "nsNetUtil.h"
#include "nsString.h"

namespace {

// Copies by length, not up to a NUL, and gives the std::string that gtest can compare with a
// literal and print.
std::string Str(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }

// Problems are recorded with EXPECT because gtest's ASSERT macros need a void function. The result
// can therefore be null, and callers check it with ASSERT_TRUE before using it.
nsCOMPtr<nsIURL> NewURL(const char* text) {
  nsCOMPtr<nsIURI> uri;
  EXPECT_EQ(NS_NewURIDirect(getter_AddRefs(uri), nsDependentCString(text)), NS_OK) << text;
  nsCOMPtr<nsIURL> url = do_QueryInterface(uri);
  EXPECT_TRUE(url) << text;
  return url;
}

std::string Spec(nsIURI* uri) {
  nsCString spec;
  EXPECT_EQ(uri->GetSpec(spec), NS_OK);
  return Str(spec);
}

// Names the setter a table row calls, so that rows stay plain data; Apply turns it into the call.
enum class Call { kSpec, kScheme, kHostPort, kHost, kPortText, kFilePath, kQuery, kRef };

// The switch has no default, so the last return is reached only by a value outside the
// enumerators. The text ends at its first NUL, so a row cannot pass an embedded one.
nsresult Apply(nsIURL* url, Call call, const char* value) {
  nsDependentCString v(value);
  switch (call) {
    case Call::kSpec: return url->SetSpec(v);
    case Call::kScheme: return url->SetScheme(v);
    case Call::kHostPort: return url->SetHostPort(v);
    case Call::kHost: return url->SetHost(v);
    case Call::kPortText: return url->SetPortText(v);
    case Call::kFilePath: return url->SetFilePath(v);
    case Call::kQuery: return url->SetQuery(v);
    case Call::kRef: return url->SetRef(v);
  }
  return NS_ERROR_UNEXPECTED;
}

// The spec is compared whatever the status, since NS_OK does not mean that the URL changed and a
// failure does not mean that it stayed the same.
struct StatusCase {
  const char* url;
  Call call;
  const char* value;
  nsresult status;
  const char* spec;  // afterwards
};

const StatusCase kStatusCases[] = {
    {"http://a/", Call::kScheme, "wss", NS_OK, "wss://a/"},
    // Kept by the rules: no failure.
    {"http://a/", Call::kScheme, "b", NS_OK, "http://a/"},
    {"mailto:x", Call::kHost, "h", NS_OK, "mailto:x"},
    {"file://h/", Call::kPortText, "8", NS_OK, "file://h/"},
    // Refused values.
    {"http://a/", Call::kScheme, "0b", NS_ERROR_URL_INVALID_SCHEME, "http://a/"},
    {"http://a/", Call::kSpec, "no scheme", NS_ERROR_URL_MISSING_SCHEME, "http://a/"},
    {"http://a/", Call::kHost, "", NS_ERROR_URL_HOST_MISSING, "http://a/"},
    {"http://a/", Call::kHost, "b:8", NS_ERROR_URL_INVALID_HOST, "http://a/"},
    {"http://a/", Call::kHostPort, "b c", NS_ERROR_URL_INVALID_HOST, "http://a/"},
    {"http://a:1/", Call::kPortText, "x", NS_ERROR_URL_INVALID_PORT, "http://a:1/"},
    // The host is set, the bad port is not.
    {"http://a:1/", Call::kHostPort, "b:65536", NS_ERROR_URL_INVALID_PORT, "http://b:1/"},
    // This object cannot become a nested URI.
    {"a://x/", Call::kScheme, "view-source", NS_ERROR_MALFORMED_URI, "a://x/"},
    {"http://a/", Call::kSpec, "view-source:http://b/", NS_ERROR_MALFORMED_URI, "http://a/"},
    {"http://a/p", Call::kFilePath, "q r", NS_OK, "http://a/q%20r"},
    {"http://a/p", Call::kQuery, "?", NS_OK, "http://a/p?"},
    {"http://a/p#f", Call::kRef, "", NS_OK, "http://a/p"},
};

TEST(url_uri_setters, StatusesAndResults) {
  for (const StatusCase& c : kStatusCases) {
    // A new object for each row keeps one row's change out of the next.
    nsCOMPtr<nsIURL> url = NewURL(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(Apply(url, c.call, c.value), c.status) << c.url << " <- " << c.value;
    EXPECT_EQ(Spec(url), c.spec) << c.url << " <- " << c.value;
  }
}

// One object goes through all the steps, so their order matters: the refused values must leave
// ":81" in place before 8080 replaces it.
TEST(url_uri_setters, NumericPort) {
  nsCOMPtr<nsIURL> url = NewURL("http://a:81/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->SetPort(70000), NS_ERROR_URL_INVALID_PORT);
  // -2 is refused although -1 is accepted below: -1 stands for "no port", not for a number out of
  // range.
  EXPECT_EQ(url->SetPort(-2), NS_ERROR_URL_INVALID_PORT);
  EXPECT_EQ(Spec(url), "http://a:81/");
  EXPECT_EQ(url->SetPort(8080), NS_OK);
  EXPECT_EQ(Spec(url), "http://a:8080/");
  EXPECT_EQ(url->SetPort(80), NS_OK);  // the default: no port
  EXPECT_EQ(Spec(url), "http://a/");
  EXPECT_EQ(url->SetPort(0), NS_OK);
  EXPECT_EQ(url->SetPort(-1), NS_OK);
  EXPECT_EQ(Spec(url), "http://a/");
}

// Every accessor reads the changed URL.
TEST(url_uri_setters, AccessorsReadTheChangedURL) {
  nsCOMPtr<nsIURL> url = NewURL("http://a/x?q#f");
  ASSERT_TRUE(url);
  ASSERT_EQ(url->SetHostPort(nsDependentCString("m\xC3\xBCnchen.de:8080")), NS_OK);
  ASSERT_EQ(url->SetUsername(nsDependentCString("u s")), NS_OK);
  ASSERT_EQ(url->SetPassword(nsDependentCString("p")), NS_OK);
  // ".." removes the segment "a" before it, so "/a/../b" is stored as "/b".
  ASSERT_EQ(url->SetFilePath(nsDependentCString("/a/../b")), NS_OK);
  ASSERT_EQ(url->SetQuery(nsDependentCString("?k=v")), NS_OK);
  ASSERT_EQ(url->SetRef(nsDependentCString("#top")), NS_OK);
  // 8080 is the default port of neither http nor https, so it survives the scheme change.
  ASSERT_EQ(url->SetScheme(nsDependentCString("https")), NS_OK);

  nsCString s;
  PRInt32 port = 0;
  EXPECT_EQ(Spec(url), "https://u%20s:p@xn--mnchen-3ya.de:8080/b?k=v#top");
  // The comma operator runs the getter before Str copies s. The inner parentheses keep the macro
  // from taking that comma as an argument separator.
  EXPECT_EQ((url->GetScheme(s), Str(s)), "https");
  EXPECT_EQ((url->GetAsciiHost(s), Str(s)), "xn--mnchen-3ya.de");
  EXPECT_EQ((url->GetHost(s), Str(s)), "m\xC3\xBCnchen.de");
  // The port is joined to the ASCII host, although GetHost gives the Unicode form.
  EXPECT_EQ((url->GetHostPort(s), Str(s)), "xn--mnchen-3ya.de:8080");
  EXPECT_EQ((url->GetPort(&port), port), 8080);
  EXPECT_EQ((url->GetUsername(s), Str(s)), "u%20s");
  EXPECT_EQ((url->GetPassword(s), Str(s)), "p");
  // GetPath covers path, query and fragment; GetFilePath stops before the '?'.
  EXPECT_EQ((url->GetPath(s), Str(s)), "/b?k=v#top");
  EXPECT_EQ((url->GetFilePath(s), Str(s)), "/b");
  EXPECT_EQ((url->GetQuery(s), Str(s)), "k=v");
  EXPECT_EQ((url->GetRef(s), Str(s)), "top");
  EXPECT_EQ((url->GetSpecIgnoringRef(s), Str(s)), "https://u%20s:p@xn--mnchen-3ya.de:8080/b?k=v");
  PRBool is = PR_FALSE;
  // The stored scheme is "https", so this match must ignore ASCII case.
  EXPECT_EQ(url->SchemeIs("HTTPS", &is), NS_OK);
  EXPECT_TRUE(is);
}

// A relative reference made after its base changed resolves against the
// changed base.
TEST(url_uri_setters, ChangedBaseIsUsed) {
  nsCOMPtr<nsIURL> base = NewURL("http://a/dir/page");
  ASSERT_TRUE(base);
  ASSERT_EQ(base->SetHost(nsDependentCString("b")), NS_OK);
  nsCOMPtr<nsIURI> uri;
  ASSERT_EQ(NS_NewURIDirect(getter_AddRefs(uri), nsDependentCString("other"), base), NS_OK);
  EXPECT_EQ(Spec(uri), "http://b/dir/other");
}

// A nested URI is changed through its inner URI.
TEST(url_uri_setters, NestedURIChangesThroughItsInnerURI) {
  nsCOMPtr<nsIURI> outer;
  ASSERT_EQ(NS_NewURIDirect(getter_AddRefs(outer), nsDependentCString("view-source:http://a/p")),
            NS_OK);
  nsCOMPtr<nsIURL> outerURL = do_QueryInterface(outer);
  // The outer object offers no nsIURL, so its setters cannot be reached from here and the query
  // yields null.
  EXPECT_FALSE(outerURL);
  nsCOMPtr<nsINestedURI> nested = do_QueryInterface(outer);
  ASSERT_TRUE(nested);
  nsCOMPtr<nsIURI> inner;
  ASSERT_EQ(nested->GetInnerURI(getter_AddRefs(inner)), NS_OK);
  nsCOMPtr<nsIURL> innerURL = do_QueryInterface(inner);
  ASSERT_TRUE(innerURL);
  ASSERT_EQ(innerURL->SetRef(nsDependentCString("f")), NS_OK);
  // The inner URI handed out must be the one the outer reads from. With a copy, or an outer spec
  // stored before SetRef, the "#f" would be absent here.
  EXPECT_EQ(Spec(outer), "view-source:http://a/p#f");
}

}  // namespace
