// The patch checksum, on one thread or several.

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "crc32_bzip2.h"
#include "ups.h"

namespace {

// Less than this per thread is not worth a thread's start.
constexpr size_t kShareLeast = size_t{4} << 20;

}  // namespace

// Files to patch are checked whole before any is changed, so this runs over
// every byte of them: by carry-less multiplication where the processor has
// it, eight bytes a step by tables otherwise.
uint32_t UPS_Crc32(const unsigned char* data, size_t size) { return ~Crc32Bzip2(0xFFFFFFFFu, data, size); }

uint32_t UPS_Crc32Parallel(const unsigned char* data, size_t size, int threads) {
  const size_t shares = std::clamp<size_t>(size / kShareLeast, 1, threads > 1 ? threads : 1);
  if (shares == 1) return UPS_Crc32(data, size);
  // Share 0 starts from the register's first value, the others from 0, and
  // the registers are put together in order.
  const size_t share = size / shares;
  std::vector<uint32_t> registers(shares);
  auto work = [&](size_t i) {
    const size_t begin = i * share;
    const size_t end = i + 1 == shares ? size : begin + share;
    registers[i] = Crc32Bzip2(i == 0 ? 0xFFFFFFFFu : 0, data + begin, end - begin);
  };
  std::vector<std::thread> running;
  size_t started = 0;
  try {
    running.reserve(shares - 1);
    for (; started + 1 < shares; ++started) running.emplace_back(work, started + 1);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  for (size_t i = started + 1; i < shares; ++i) work(i);  // the shares no thread took
  work(0);
  for (std::thread& thread : running) thread.join();
  uint32_t crc = registers[0];
  for (size_t i = 1; i < shares; ++i) {
    crc = Crc32Bzip2Combine(crc, registers[i], (i + 1 == shares ? size : (i + 1) * share) - i * share);
  }
  return ~crc;
}
