#include "exe_parallel.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

size_t ExeShareCount(int threads, size_t count, size_t min_share) {
  const size_t most = static_cast<size_t>(std::max(threads, 1));
  return std::max<size_t>(1, std::min(most, count / std::max<size_t>(min_share, 1)));
}

void ExeRunShares(size_t shares, size_t count,
                  const std::function<void(size_t share, size_t begin, size_t end)>& work) {
  shares = std::max<size_t>(shares, 1);
  auto begin = [&](size_t share) { return static_cast<size_t>(static_cast<unsigned __int128>(count) * share / shares); };
  std::vector<std::thread> started;
  for (size_t k = 1; k < shares; k++) {
    try {
      started.emplace_back(work, k, begin(k), begin(k + 1));
    } catch (const std::exception&) {
      work(k, begin(k), begin(k + 1));
    }
  }
  work(0, 0, begin(1));
  for (std::thread& thread : started) thread.join();
}

void ExeCopyParallel(unsigned char* dest, const unsigned char* source, size_t size, int threads) {
  constexpr size_t kMinShare = size_t{4} << 20;
  ExeRunShares(ExeShareCount(threads, size, kMinShare), size, [&](size_t, size_t begin, size_t end) {
    memcpy(dest + begin, source + begin, end - begin);
  });
}
