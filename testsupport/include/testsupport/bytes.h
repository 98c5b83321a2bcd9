#ifndef testsupport_bytes_h__
#define testsupport_bytes_h__

// Bytes for building test inputs by hand: big-endian words, reproducible
// noise and bzip2 streams (the compressed data of archives and patches).

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Appends `value` as four bytes, most significant first.
void AppendBE32(std::string* out, uint32_t value);
std::string BE32(uint32_t value);

// `size` bytes that compress poorly, the same for each seed.
std::string NoisyBytes(size_t size, uint32_t seed);

// The bzip2 stream of `data` with blocks of `level` x 100k (1 to 9), as
// libbz2 writes it. Aborts when libbz2 refuses, which only a bad level does.
std::string Compress(const std::string& data, int level = 9);

}  // namespace testsupport

#endif  // testsupport_bytes_h__
