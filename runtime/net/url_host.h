// The host parser's appending form, used by the URL parser so that a host
// lands straight in the URL's text.
#ifndef net_url_host_h__
#define net_url_host_h__

#include <string>
#include <string_view>

#include "nsURLRecord.h"

namespace net {

// Parses input as a host (isOpaque: by the rules of non-special schemes) and
// appends its serialized form to out. On failure out may have grown; the
// caller discards it.
nsURLParseError AppendURLHost(std::string_view input, bool isOpaque, std::string& out);

}  // namespace net

#endif  // net_url_host_h__
