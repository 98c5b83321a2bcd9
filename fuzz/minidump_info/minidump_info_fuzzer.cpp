// minidump-info's reader on arbitrary bytes: it must return a status and
// format what it read without reading outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "minidump_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DumpSummary summary;
  std::string problem;
  if (ReadMinidump(data, size, &summary, &problem) == ReadStatus::kOk) {
    const std::string report = FormatSummary(summary);
    if (report.empty()) __builtin_trap();
  }
  return 0;
}
