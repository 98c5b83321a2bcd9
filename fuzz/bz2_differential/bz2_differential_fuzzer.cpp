// Input: a bzip2 stream, good or not. Our decoder and libbz2, each driven as
// the archive reader drives a decoder, must give the same status and bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stream(reinterpret_cast<const char*>(data), size);
  const bz2test::Decoded want = bz2test::DecodeWithLibbz2(stream);
  const bz2test::Decoded got = bz2test::DecodeWithOurs(stream);
  if (!(want == got)) {
    fprintf(stderr, "libbz2: status %d, %zu bytes; ours: status %d, %zu bytes\n", static_cast<int>(want.status),
            want.bytes.size(), static_cast<int>(got.status), got.bytes.size());
    abort();
  }
  return 0;
}
