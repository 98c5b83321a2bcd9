// The two forms of the patch checksum side by side on the same bytes, in
// one run: GB/s of each and the ratio.
//   updiff_bench_crc32 [MIB]
// Pin it to one core (taskset) on a shared machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crc32_bzip2.h"

namespace {

template <class F>
double BestSeconds(F run) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t size = (argc > 1 ? strtoul(argv[1], nullptr, 10) : 64) << 20;
  std::vector<unsigned char> data(size);
  uint32_t x = 12345;
  for (unsigned char& byte : data) byte = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
  volatile uint32_t sink = 0;
  const double tables = BestSeconds([&] { sink = Crc32Bzip2Tables(~0u, data.data(), size); });
  if (!Crc32Bzip2CanFold()) {
    printf("crc32 tables %.2f GB/s; no carry-less multiply here\n", size / tables / 1e9);
    return 0;
  }
  const double folded = BestSeconds([&] { sink = Crc32Bzip2Folded(~0u, data.data(), size); });
  printf("crc32 over %zu MiB: tables %.2f GB/s, folded %.2f GB/s, folded/tables time %.3f\n", size >> 20,
         size / tables / 1e9, size / folded / 1e9, folded / tables);
  return 0;
}
