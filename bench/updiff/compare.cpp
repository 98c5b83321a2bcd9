// Runs updiff (on 1 and on 4 cores, and each of its two kinds of patch on 4
// cores) beside bsdiff, xdelta3 and zstd on pairs of files and prints, for
// each pair and tool, the patch size (updiff's after bzip2 -9, as in an
// update archive; the others' as they write it, already compressed),
// generation time and peak memory, and application time, with ratios to
// bsdiff.
//   [BASELINE=OLDER_UPDIFF] updiff_vs_bsdiff UPDIFF KIND_TOOL LABEL OLD NEW [LABEL OLD NEW]...
// KIND_TOOL is updiff_bench_kind, which writes one chosen kind.
// Each command runs until it has taken a second in all (at most 10 times, at
// least once); times are the best run, memory the child's peak resident set.

#include <bzlib.h>
#include <fcntl.h>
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
    // Advice some tools print would break up the table.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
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


struct Tool {
  std::string name;
  // Commands with OLD, NEW, PATCH and OUT in place.
  std::vector<std::string> make;
  std::vector<std::string> apply;
  bool bzip2_after = false;  // the patch travels compressed by the archive
  bool only_programs = false;  // fails on files that are no x86-64 programs
};

std::vector<std::string> Fill(std::vector<std::string> argv, const std::string& old_path,
                              const std::string& new_path, const std::string& patch,
                              const std::string& out) {
  for (std::string& arg : argv) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"OLD", old_path},
                                     {"NEW", new_path}, {"PATCH", patch}, {"OUT", out}}) {
      for (size_t at; (at = arg.find(key)) != std::string::npos;) arg.replace(at, key.size(), value);
    }
  }
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 3) % 3 != 0) {
    fputs("usage: updiff_vs_bsdiff UPDIFF KIND_TOOL LABEL OLD NEW [LABEL OLD NEW]...\n", stderr);
    return 2;
  }
  const std::string updiff = argv[1];
  const std::string kind_tool = argv[2];
  const char* tmp = getenv("TMPDIR");
  const std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/updiff-bench-" + std::to_string(getpid());
  const std::string patch = work + ".patch", out = work + ".out";
  const std::string taskset = "/usr/bin/taskset";
  // CORES: the four cores of the 4-core runs; CORE: the one of the others
  // (the single-threaded tools too), so that a shared machine's other
  // benchmarks keep off them.
  const char* cores_env = getenv("CORES");
  const char* core_env = getenv("CORE");
  const std::string four = cores_env && *cores_env ? cores_env : "0-3";
  const std::string one = core_env && *core_env ? core_env : "0";
  std::vector<Tool> tools = {
      {"bsdiff", {taskset, "-c", one, "/usr/bin/bsdiff", "OLD", "NEW", "PATCH"},
       {taskset, "-c", one, "/usr/bin/bspatch", "OLD", "OUT", "PATCH"}},
      {"updiff 1 core", {taskset, "-c", one, updiff, "OLD", "NEW", "PATCH"},
       {taskset, "-c", one, updiff, "--apply", "OLD", "PATCH", "OUT"}, true},
      {"updiff 4 cores", {taskset, "-c", four, updiff, "OLD", "NEW", "PATCH"},
       {taskset, "-c", four, updiff, "--apply", "OLD", "PATCH", "OUT"}, true},
      {"plain kind 4c", {taskset, "-c", four, kind_tool, "plain", "OLD", "NEW", "PATCH"},
       {taskset, "-c", four, updiff, "--apply", "OLD", "PATCH", "OUT"}, true},
      {"exe kind 4c", {taskset, "-c", four, kind_tool, "exe", "OLD", "NEW", "PATCH"},
       {taskset, "-c", four, updiff, "--apply", "OLD", "PATCH", "OUT"}, true, true},
      {"xdelta3 -9", {taskset, "-c", one, "/usr/bin/xdelta3", "-q", "-f", "-e", "-9", "-s", "OLD", "NEW", "PATCH"},
       {taskset, "-c", one, "/usr/bin/xdelta3", "-q", "-f", "-d", "-s", "OLD", "PATCH", "OUT"}},
      {"zstd -19 long",
       {taskset, "-c", one, "/usr/bin/zstd", "-q", "-f", "-19", "--long=31", "--patch-from=OLD", "NEW", "-o", "PATCH"},
       {taskset, "-c", one, "/usr/bin/zstd", "-q", "-f", "-d", "--long=31", "--patch-from=OLD", "PATCH", "-o", "OUT"}},
  };
  // BASELINE=PATH: an older updiff beside this one, for before/after figures.
  const char* baseline = getenv("BASELINE");
  if (baseline && *baseline) {
    for (const auto& [name, cpus] : {std::pair<std::string, std::string>{"before 1 core", one},
                                     {"before 4 cores", four}}) {
      tools.push_back({name, {taskset, "-c", cpus, baseline, "OLD", "NEW", "PATCH"},
                       {taskset, "-c", cpus, baseline, "--apply", "OLD", "PATCH", "OUT"}, true});
    }
  }

  printf("%-12s %-15s %10s %7s | %8s %6s | %8s %6s %5s | %8s %6s\n", "pair", "tool", "size", "/bsdiff",
         "gen s", "/bsd", "gen MiB", "/bsd", "B/new", "apply s", "/bsd");
  int failures = 0;
  for (int i = 3; i + 2 < argc; i += 3) {
    const std::string label = argv[i], old_path = argv[i + 1], new_path = argv[i + 2];
    const std::string wanted = Slurp(new_path);
    size_t base_size = 0;
    Measure base_gen, base_apply;
    for (const Tool& tool : tools) {
      const Measure gen = RunBest(Fill(tool.make, old_path, new_path, patch, out));
      if (!gen.ok && tool.only_programs) {
        printf("%-12s %-15s (no x86-64 programs)\n", label.c_str(), tool.name.c_str());
        continue;
      }
      const Measure apply = RunBest(Fill(tool.apply, old_path, new_path, patch, out));
      if (!gen.ok || !apply.ok || Slurp(out) != wanted) {
        printf("%-12s %-15s FAILED (the program failed or its output differs)\n", label.c_str(),
               tool.name.c_str());
        failures++;
        continue;
      }
      const std::string bytes = Slurp(patch);
      const size_t size = tool.bzip2_after ? Bzip2Size(bytes) : bytes.size();
      if (base_size == 0) {
        base_size = size;
        base_gen = gen;
        base_apply = apply;
      }
      printf("%-12s %-15s %10zu %7.3f | %8.3f %6.3f | %8.1f %6.3f %5.2f | %8.3f %6.3f\n", label.c_str(),
             tool.name.c_str(), size, double(size) / double(base_size), gen.seconds,
             gen.seconds / base_gen.seconds, gen.peak_kib / 1024.0,
             double(gen.peak_kib) / double(base_gen.peak_kib),
             gen.peak_kib * 1024.0 / double(wanted.size()), apply.seconds,
             apply.seconds / base_apply.seconds);
      fflush(stdout);
    }
  }
  for (const std::string& path : {patch, out}) unlink(path.c_str());
  puts("Ratios are to bsdiff on the same pair: below 1 means smaller or faster. Sizes in bytes;\n"
       "updiff's after bzip2 -9 of the whole patch, as in an update archive. B/new: peak memory\n"
       "of generation per byte of the new file.");
  return failures == 0 ? 0 : 1;
}
