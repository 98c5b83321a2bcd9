// Fuzz target over the URL parser and the key canonicalisation steps.
//
// The input is used whole as a host, a path, an address and a URL; split
// at its first newline it is also a relative reference and a base URL.
// Besides memory errors it checks two properties: a parsed URL's text
// parses to the same text again, a canonical path is its own canonical
// path, and every form of the path scan, reading the text in place between
// bytes that would change the result if they counted, gives the canonical
// path or refuses the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nsCOMPtr.h"
#include "nsIURI.h"
#include "nsNetUtil.h"
#include "nsString.h"
#include "nsURLRecord.h"
#include "nsUrlClassifierPathScan.h"
#include "urlclassifier/nsUrlClassifierUtils.h"

namespace {

void CheckReparse(std::string_view text, const nsURLRecord* base) {
  nsURLRecord url;
  if (NS_ParseURLRecord(text, base, &url) != nsURLParseError::kOk) return;
  std::string serialized = url.Serialize();
  nsURLRecord again;
  if (NS_ParseURLRecord(serialized, nullptr, &again) != nsURLParseError::kOk) __builtin_trap();
  if (again.Serialize() != serialized) __builtin_trap();
}

void CheckScansInPlace(std::string_view text, const nsCString& canonical) {
  using namespace urlclassifier;
  std::string buffer(16, 'F');
  buffer.append(text);
  for (size_t k = 0; k < kPadAfter; k += 4) buffer.append("41/%");
  std::string out(text.size() * 3 + kDestExtra, '\0');
  for (PathScan form : {ScanPathBasic, PathScanWithAvx2()}) {
    if (!form) continue;
    size_t n = form(buffer.data() + 16, text.size(), nullptr, out.data());
    if (n == kNotOnePass) continue;
    if (std::string_view(out.data(), n) != std::string_view(canonical.BeginReading(), canonical.Length())) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  nsCString input(text, static_cast<PRUint32>(size));

  nsUrlClassifierUtils utils;
  utils.Init();

  nsCString host;
  utils.CanonicalizeHostname(input, host);

  nsCString path, pathAgain;
  utils.CanonicalizePath(input, path);
  utils.CanonicalizePath(path, pathAgain);
  if (!path.Equals(pathAgain)) __builtin_trap();
  CheckScansInPlace(std::string_view(text, size), path);

  nsCString address;
  utils.ParseIPAddress(input, address);
  if (address.Length() > 15) __builtin_trap();

  nsCString number;
  PRUint32 bytes = size > 0 ? data[0] % 8 : 1;
  utils.CanonicalNum(input, bytes, size > 1 && (data[1] & 1), number);

  nsCOMPtr<nsIURI> uri;
  if (NS_SUCCEEDED(NS_NewURIDirect(getter_AddRefs(uri), input))) {
    nsCString key;
    utils.GetKeyForURI(uri, key);
  }

  std::string_view all(text, size);
  CheckReparse(all, nullptr);
  size_t newline = all.find('\n');
  if (newline != std::string_view::npos) {
    nsURLRecord base;
    if (NS_ParseURLRecord(all.substr(newline + 1), nullptr, &base) == nsURLParseError::kOk) {
      CheckReparse(all.substr(0, newline), &base);
    }
  }
  return 0;
}
