/*
 * Builds byte strings for test input: big-endian words, repeatable noise and bzip2 streams.
 */
#include "testsupport/bytes.h"

#include <bzlib.h>

#include <cstdlib>
#include <vector>

namespace testsupport {

void AppendBE32(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

std::string BE32(uint32_t value) {
  std::string out;
  AppendBE32(&out, value);
  return out;
}

std::string NoisyBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t state = seed;
  for (char& c : out) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence depends on the seed alone. The top
    // byte is taken because the low bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

std::string Compress(const std::string& data, int level) {
  // libbz2's own bound for the worst case: 1% and 600 bytes more.
  std::vector<char> out(data.size() + data.size() / 100 + 600);
  // Goes in as the room in the buffer and comes back as the length of the stream.
  unsigned int out_size = static_cast<unsigned int>(out.size());
  const int rv = BZ2_bzBuffToBuffCompress(out.data(), &out_size, const_cast<char*>(data.data()),
                                          static_cast<unsigned int>(data.size()), level, 0, 0);
  if (rv != BZ_OK) abort();
  return std::string(out.data(), out_size);
}

}  // namespace testsupport
