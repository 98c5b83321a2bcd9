// Fuzz target over the URL setters.
//
// The input's first byte picks the part; the rest, split at its first
// newline, is a URL and the value to set. Besides memory errors it checks
// what callers rely on: whatever the status, the URL's text parses back to
// the very record the setter left (the same offsets, port and flags), and a
// failure other than the host setter's bad port changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nsURLRecord.h"

namespace {

bool SameRecord(const nsURLRecord& a, const nsURLRecord& b) {
  return a.href == b.href && a.schemeEnd == b.schemeEnd && a.usernameEnd == b.usernameEnd &&
         a.hostStart == b.hostStart && a.hostEnd == b.hostEnd && a.pathStart == b.pathStart &&
         a.queryStart == b.queryStart && a.fragmentStart == b.fragmentStart && a.port == b.port &&
         a.hasHost == b.hasHost && a.hasOpaquePath == b.hasOpaquePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 64 * 1024) return 0;
  const nsURLPart part = static_cast<nsURLPart>(data[0] % 10);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t newline = rest.find('\n');
  std::string_view text = rest.substr(0, newline);
  std::string_view value = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

  nsURLRecord url;
  if (NS_ParseURLRecord(text, nullptr, &url) != nsURLParseError::kOk) return 0;
  const nsURLRecord before = url;
  nsURLParseError status = NS_SetURLPart(&url, part, value);

  if (status != nsURLParseError::kOk && status != nsURLParseError::kInvalidPort &&
      !SameRecord(url, before)) {
    __builtin_trap();
  }
  if (status == nsURLParseError::kInvalidPort && part != nsURLPart::kHost && !SameRecord(url, before)) {
    __builtin_trap();
  }
  nsURLRecord reparsed;
  if (NS_ParseURLRecord(url.Href(), nullptr, &reparsed) != nsURLParseError::kOk) __builtin_trap();
  if (!SameRecord(url, reparsed)) __builtin_trap();
  return 0;
}
