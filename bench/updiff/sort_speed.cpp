// Times the suffix sort against libdivsufsort on given files: wall time and
// the CPU time of all threads (user + system), and checks that both give
// the same array.
//   updiff_bench_sort THREADS FILE...
// Each sort runs three times; the figures are the run with the least wall
// time.

#include <divsufsort.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "status.h"
#include "suffix_array.h"

namespace {

// The two figures belong to one run: cpu is that of the run with the least wall time, not a
// minimum of its own. The huge initial wall lets the first run replace it.
struct Times {
  double wall = 1e30;
  double cpu = 0;
};

// RUSAGE_SELF sums over all threads of the process, so the sort's worker threads count too. The
// total runs from process start, so only differences mean anything.
double CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Sort>
Times Best(const Sort& sort) {
  Times best;
  for (int run = 0; run < 3; ++run) {
    const double cpu_start = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!sort()) {
      fputs("the sort failed\n", stderr);
      exit(1);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu_start;
    // Runs of 2.0 s wall with 3.0 s CPU, then 1.5 s with 4.0 s, leave {1.5, 4.0}, although the CPU
    // time rose.
    if (wall < best.wall) best = {wall, cpu};
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: updiff_bench_sort THREADS FILE...\n", stderr);
    return 2;
  }
  // atoi gives 0 for text that is no number, which becomes one thread here.
  const int threads = std::max(1, atoi(argv[1]));
  printf("%-28s %9s %9s %9s %9s %9s %9s\n", "file", "lib wall", "lib cpu", "own wall", "own cpu",
         "wall/lib", "cpu/lib");
  for (int a = 2; a < argc; ++a) {
    std::vector<unsigned char> text;
    std::string error;
    if (ReadFileBytes(argv[a], &text, nullptr, &error) != kStatusOk) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const auto size = static_cast<int32_t>(text.size());
    std::vector<int32_t> lib(text.size() + 1);
    std::vector<int32_t> own(text.size() + 1);
    const Times lib_times = Best([&] { return divsufsort(text.data(), lib.data(), size) == 0; });
    const Times own_times = Best([&] { return SortSuffixesInParallel(text.data(), size, own.data(), threads); });
    // Drops the spare last element, which holds no suffix, before comparing. A text has exactly
    // one suffix array, so two correct sorts must agree in every element.
    lib.resize(text.size());
    own.resize(text.size());
    if (lib != own) {
      fprintf(stderr, "%s: the arrays differ\n", argv[a]);
      return 1;
    }
    std::string name = argv[a];
    // Without a slash, npos + 1 wraps to 0 and the whole name stays.
    name = name.substr(name.find_last_of('/') + 1);
    printf("%-28s %9.3f %9.3f %9.3f %9.3f %9.2f %9.2f\n", name.c_str(), lib_times.wall, lib_times.cpu,
           own_times.wall, own_times.cpu, own_times.wall / lib_times.wall, own_times.cpu / lib_times.cpu);
  }
  return 0;
}
