// Runs updiff and bsdiff/bspatch side by side on pairs of files and prints
// patch sizes, generation time and peak memory, and application time, with
// the ratios updiff / bsdiff.
//   updiff_vs_bsdiff UPDIFF LABEL OLD NEW [LABEL OLD NEW]...
// Each command runs until it has taken a second in all (at most 10 times, at
// least once); times are the best run, memory the child's peak resident set.

#include <bzlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRuns = 10;
constexpr double kMinTotalSeconds = 1.0;

struct Measure {
  double seconds = 1e30;
  long peak_kib = 0;
  bool ok = true;
};

// Runs argv once; wall time and peak memory of the child.
Measure RunOnce(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  Measure m;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    m.ok = false;
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_kib = usage.ru_maxrss;
  return m;
}

Measure RunBest(const std::vector<std::string>& argv) {
  Measure best;
  double total = 0;
  for (int i = 0; i < kMaxRuns && total < kMinTotalSeconds; i++) {
    const Measure m = RunOnce(argv);
    if (!m.ok) return m;
    total += m.seconds;
    if (m.seconds < best.seconds) best.seconds = m.seconds;
    if (m.peak_kib > best.peak_kib) best.peak_kib = m.peak_kib;
  }
  return best;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Size after bzip2 -9, as the patch travels in an update archive.
size_t Bzip2Size(const std::string& data) {
  std::vector<char> out(data.size() + data.size() / 100 + 600);
  unsigned int out_size = static_cast<unsigned int>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &out_size, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK) {
    return 0;
  }
  return out_size;
}

uint32_t BE32(const std::string& data, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

// Header plus the three blocks each compressed on its own, the way bsdiff
// stores its patches: shows how much of a size difference comes from the
// matching and how much from compressing the patch as one stream.
size_t SeparateBlocksSize(const std::string& patch) {
  if (patch.size() < 32) return 0;
  const size_t control = BE32(patch, 20), diff = BE32(patch, 24);
  return 32 + Bzip2Size(patch.substr(32, control)) + Bzip2Size(patch.substr(32 + control, diff)) +
         Bzip2Size(patch.substr(32 + control + diff));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 2) % 3 != 0) {
    fputs("usage: updiff_vs_bsdiff UPDIFF LABEL OLD NEW [LABEL OLD NEW]...\n", stderr);
    return 2;
  }
  const std::string updiff = argv[1];
  const char* tmp = getenv("TMPDIR");
  const std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/updiff-bench-" + std::to_string(getpid());
  const std::string patch = work + ".updiff", bpatch = work + ".bsdiff";
  const std::string out = work + ".out", bout = work + ".bout";

  printf("%-15s %10s | %10s %10s %6s %10s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n", "pair", "new size",
         "updiff.bz2", "bsdiff", "ratio", "3 streams", "gen s", "bsdiff s", "ratio", "gen MiB", "bsd MiB", "ratio",
         "apply s", "bspatch", "ratio");
  int failures = 0;
  for (int i = 2; i + 2 < argc; i += 3) {
    const std::string label = argv[i], old_path = argv[i + 1], new_path = argv[i + 2];
    const Measure gen = RunBest({updiff, old_path, new_path, patch});
    const Measure bgen = RunBest({"/usr/bin/bsdiff", old_path, new_path, bpatch});
    const Measure apply = RunBest({updiff, "--apply", old_path, patch, out});
    const Measure bapply = RunBest({"/usr/bin/bspatch", old_path, bout, bpatch});
    const std::string wanted = Slurp(new_path);
    const bool same = Slurp(out) == wanted && Slurp(bout) == wanted;
    if (!gen.ok || !bgen.ok || !apply.ok || !bapply.ok || !same) {
      printf("%-15s FAILED (a program failed or an output differs)\n", label.c_str());
      failures++;
      continue;
    }
    const size_t size = Bzip2Size(Slurp(patch));
    const size_t bsize = Slurp(bpatch).size();
    printf("%-15s %10zu | %10zu %10zu %6.3f %10zu | %8.3f %8.3f %6.3f | %8.1f %8.1f %6.3f | %8.3f %8.3f %6.3f\n",
           label.c_str(), wanted.size(), size, bsize, double(size) / double(bsize),
           SeparateBlocksSize(Slurp(patch)), gen.seconds,
           bgen.seconds, gen.seconds / bgen.seconds, gen.peak_kib / 1024.0, bgen.peak_kib / 1024.0,
           double(gen.peak_kib) / double(bgen.peak_kib), apply.seconds, bapply.seconds,
           apply.seconds / bapply.seconds);
  }
  for (const std::string& path : {patch, bpatch, out, bout}) unlink(path.c_str());
  puts("ratio = updiff / bsdiff: below 1 means smaller or faster. Sizes in bytes.\n"
       "updiff.bz2: the patch compressed whole by bzip2 -9, as in an update archive;\n"
       "3 streams: its three blocks compressed one by one, as bsdiff stores them.");
  return failures == 0 ? 0 : 1;
}
