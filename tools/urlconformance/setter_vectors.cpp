#include "setter_vectors.h"

#include "nsCOMPtr.h"
#include "nsIURL.h"
#include "nsNetUtil.h"
#include "nsString.h"

namespace urlconformance {
namespace {

// Takes the length along, so a zero byte inside the string does not cut it short.
std::string Str(const nsCString& s) { return std::string(s.BeginReading(), s.Length()); }

// Calls the URI's setter for the URL object's attribute of that name;
// false when there is none.
bool CallSetter(nsIURL* url, const std::string& setter, const nsDependentCString& value) {
  // Whatever status a setter gives, the fields show what it did.
  if (setter == "href") {
    url->SetSpec(value);
  } else if (setter == "protocol") {
    url->SetScheme(value);
  } else if (setter == "username") {
    url->SetUsername(value);
  } else if (setter == "password") {
    url->SetPassword(value);
  } else if (setter == "host") {
    url->SetHostPort(value);
  } else if (setter == "hostname") {
    url->SetHost(value);
  } else if (setter == "port") {
    url->SetPortText(value);
  } else if (setter == "pathname") {
    url->SetFilePath(value);
  } else if (setter == "search") {
    url->SetQuery(value);
  } else if (setter == "hash") {
    url->SetRef(value);
  } else {
    return false;
  }
  return true;
}

// The URL object's attribute of that name, read through the URI's getters
// (a text cut short for lack of memory fails its comparison).
bool Field(nsIURL* url, const std::string& name, std::string* value) {
  nsCString s;
  if (name == "href") {
    url->GetSpec(s);
  } else if (name == "protocol") {
    url->GetScheme(s);
    (void)s.Append(':');
  } else if (name == "username") {
    url->GetUsername(s);
  } else if (name == "password") {
    url->GetPassword(s);
  } else if (name == "host") {
    url->GetHostPort(s);
  } else if (name == "hostname") {
    url->GetAsciiHost(s);
  } else if (name == "port") {
    PRInt32 port = -1;
    url->GetPort(&port);
    if (port >= 0) (void)s.AppendInt(port);
  } else if (name == "pathname") {
    url->GetFilePath(s);
  } else if (name == "search" || name == "hash") {
    nsCString text;
    if (name == "search") {
      url->GetQuery(text);
    } else {
      url->GetRef(text);
    }
    // An empty query or fragment reads as "", as a missing one does.
    if (!text.IsEmpty()) {
      (void)s.Append(name == "search" ? '?' : '#');
      (void)s.Append(text);
    }
  } else {
    return false;
  }
  *value = Str(s);
  return true;
}

}  // namespace

bool RunSetterVector(const std::string& setter, const JsonValue& t, std::string* why) {
  // Find gives null for a missing member, so t must have "href", "new_value" and "expected"; the
  // caller in urlconformance_main.cpp checks this first.
  const std::string& href = t.Find("href")->text;
  const std::string& newValue = t.Find("new_value")->text;
  nsCOMPtr<nsIURI> uri;
  if (NS_FAILED(NS_NewURIDirect(getter_AddRefs(uri), nsDependentCString(href.data(),
                                                                         href.size())))) {
    *why = "href does not parse";
    return false;
  }
  nsCOMPtr<nsIURL> url = do_QueryInterface(uri);
  if (!url) {
    *why = "the URI has no setters";
    return false;
  }
  // nsDependentCString points at newValue's bytes without copying them; t keeps them alive
  // throughout.
  if (!CallSetter(url, setter, nsDependentCString(newValue.data(), newValue.size()))) {
    *why = "no setter for " + setter;
    return false;
  }
  // Only the listed fields are compared, in file order, so an empty "expected" passes once the
  // setter is found.
  for (const auto& [name, expected] : t.Find("expected")->members) {
    std::string actual;
    if (!Field(url, name, &actual)) {
      *why = "no field " + name;
      return false;
    }
    if (actual != expected.text) {
      *why = name + " is \"" + actual + "\", expected \"" + expected.text + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace urlconformance
