// Input: two bytes that place a chance block magic, then a bzip2 stream.
// The block-parallel decoder must give the serial decoder's status and bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bzip2_decoder.h"

namespace {

struct Result {
  int status = 0;
  char* bytes = nullptr;
  size_t size = 0;
};

// The caller owns the returned bytes and must free them. Null options select the serial decoder.
Result Decode(const uint8_t* data, size_t size, const Bzip2DecodeOptions* options) {
  CompressedSource source;
  source.length = static_cast<int>(size);
  source.read = [data, size](int offset, char* buffer, int count) {
    // Offset must lie within 0 to size. At offset == size nothing is left, so the callback returns
    // 0 for end of input.
    const size_t left = size - static_cast<size_t>(offset);
    const size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    if (n > 0) memcpy(buffer, data + offset, n);
    return static_cast<int>(n);
  };
  Result result;
  FILE* out = open_memstream(&result.bytes, &result.size);
  if (!out) abort();
  result.status = options ? DecodeBzip2(source, out, *options) : DecodeBzip2Serial(source, out);
  // The stream writes through pointers into result, and bytes and size are final only once it is
  // closed, so this must come before the return.
  fclose(out);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 24)) return 0;
  Bzip2DecodeOptions options;
  options.threads = 3;
  options.min_parallel_length = 0;
  // Bytes 1 and 2 give 258 * 13 = 3354; two zero bytes plant nothing.
  const long long planted = (static_cast<long long>(data[0]) << 8 | data[1]) * 13;
  if (planted > 0) options.planted_cuts.push_back(planted);
  const Result serial = Decode(data + 2, size - 2, nullptr);
  const Result parallel = Decode(data + 2, size - 2, &options);
  // Sizes are compared first, so memcmp reads only bytes both buffers hold.
  if (serial.status != parallel.status || serial.size != parallel.size ||
      (serial.size > 0 && memcmp(serial.bytes, parallel.bytes, serial.size) != 0))
    abort();
  free(serial.bytes);
  free(parallel.bytes);
  return 0;
}
