// The URL parser run the way a setter runs it: from the state where one
// part of a URL starts, over the setter's value only, stopping where that
// part ends. Internal to orvex_net; the setters (url_setters.cpp) use it.
#ifndef net_url_override_h__
#define net_url_override_h__

#include <string_view>

#include "nsURLRecord.h"

namespace net {

// Where a setter's run starts.
enum class OverrideState : uint8_t {
  kSchemeStart,  // value + ":"
  kHost,         // host, then an optional ":port"
  kHostname,     // host alone: a ':' outside brackets refuses the value
  kPort,
  kPathStart,
  kQuery,
  kFragment,
};

// What a setter's run wrote. part holds the URL's scheme and ':' (or the
// new scheme), then the part that was parsed, so that part.Host(),
// part.Port(), part.Path(), part.Query() and part.Fragment() read it.
struct OverrideResult {
  nsURLRecord part;
  bool schemeSet = false;  // the new scheme may replace the URL's
  bool portSet = false;    // part.port replaces the URL's port (-1: none)
  // A new host is set when part.hasHost is true.
};

// Parses value (tabs and newlines dropped, nothing trimmed) from state, for
// url. On failure the flags and part say what was set before it failed
// (only a host before a bad port).
nsURLParseError ParseWithOverride(std::string_view value, const nsURLRecord& url,
                                  OverrideState state, OverrideResult* out);

}  // namespace net

#endif  // net_url_override_h__
