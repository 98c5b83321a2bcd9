// Input: a bzip2 stream, good or not. Our decoder and libbz2, each driven as
// the archive reader drives a decoder, must give the same status and bytes;
// so must our decoder kept from input to input, whatever the inputs before
// left in its buffers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stream(reinterpret_cast<const char*>(data), size);
  const bz2test::Decoded want = bz2test::DecodeWithLibbz2(stream);
  static bz2::StreamDecoder kept;
  const bz2test::Decoded got = bz2test::DecodeWithOurs(stream);
  const bz2test::Decoded again = bz2test::DecodeWithOurs(stream, {}, &kept);
  for (const bz2test::Decoded* ours : {&got, &again}) {
    if (!(want == *ours)) {
      fprintf(stderr, "libbz2: status %d, %zu bytes; ours%s: status %d, %zu bytes\n", static_cast<int>(want.status),
              want.bytes.size(), ours == &again ? " (kept)" : "", static_cast<int>(ours->status), ours->bytes.size());
      abort();
    }
  }
  return 0;
}
