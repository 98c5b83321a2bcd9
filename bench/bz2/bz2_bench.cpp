// Decoding speed of our bzip2 decoder beside libbz2's, one thread each, on
// the kinds of files real updates carry: shared libraries, programs, a
// Python library, text, and already compressed (random) bytes, as one
// stream each, and the Python library's and the shared libraries' files as
// a stream per file (as an update's items are). Each data set is read from
// this machine (or generated), compressed once with libbz2 at level 9, and
// decoded by both in the same run; the end of the output is a table of the
// speed ratios (libbz2's time / ours).
//   bz2_bench [--set_bytes=N] [benchmark flags]   (N: bytes per set, default 8 MB)

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bz2/stream_decoder.h"

namespace {

size_t gSetBytes = 8 << 20;

// Regular files below `dir` whose names `keep` accepts, in name order.
void ListFiles(const std::string& dir, const std::function<bool(const std::string&)>& keep,
               std::vector<std::string>* out, int depth = 0) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && depth < 8) {
      ListFiles(path, keep, out, depth + 1);
    } else if (S_ISREG(st.st_mode) && keep(name)) {
      out->push_back(path);
    }
  }
}

// The files' bytes one after another, up to gSetBytes (at most `per_file`
// of each, so that one big file does not make the whole set).
std::string Concatenate(const std::vector<std::string>& paths, size_t per_file) {
  std::string data;
  for (const std::string& path : paths) {
    if (data.size() >= gSetBytes) break;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string file = bytes.str();
    file.resize(std::min({file.size(), per_file, gSetBytes - data.size()}));
    data += file;
  }
  return data;
}

// Up to gSetBytes of whole files, each on its own.
std::vector<std::string> EachFile(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  size_t total = 0;
  for (const std::string& path : paths) {
    if (total >= gSetBytes) break;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.push_back(bytes.str());
    total += files.back().size();
  }
  return files;
}

std::vector<std::string> PythonFiles() {
  std::vector<std::string> paths;
  ListFiles("/usr/lib/python3.11", [](const std::string& n) { return n.size() > 3 && n.substr(n.size() - 3) == ".py"; },
            &paths);
  return EachFile(paths);
}

std::vector<std::string> LibraryFiles() {
  std::vector<std::string> paths;
  ListFiles("/usr/lib/x86_64-linux-gnu", [](const std::string& n) { return n.find(".so") != std::string::npos; },
            &paths, 7);
  return EachFile(paths);
}

std::string SharedLibraries() {
  std::vector<std::string> paths;
  ListFiles("/usr/lib/x86_64-linux-gnu", [](const std::string& n) { return n.find(".so") != std::string::npos; },
            &paths, 7);
  return Concatenate(paths, 1 << 20);
}

std::string Programs() {
  std::vector<std::string> paths;
  ListFiles("/usr/bin", [](const std::string&) { return true; }, &paths, 8);
  return Concatenate(paths, 1 << 20);
}

std::string PythonLibrary() {
  std::vector<std::string> paths;
  ListFiles("/usr/lib/python3.11", [](const std::string& n) { return n.size() > 3 && n.substr(n.size() - 3) == ".py"; },
            &paths);
  return Concatenate(paths, 1 << 20);
}

std::string Text() {
  std::mt19937 rng(1);
  std::vector<std::string> words(3000);
  for (std::string& w : words) {
    const int length = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < length; ++i) w.push_back(static_cast<char>('a' + rng() % 26));
  }
  std::string text;
  while (text.size() < gSetBytes) {
    const int count = 4 + static_cast<int>(rng() % 11);
    for (int i = 0; i < count; ++i) text += words[rng() % words.size()] + (i + 1 < count ? " " : "\n");
  }
  text.resize(gSetBytes);
  return text;
}

std::string Random() {
  std::mt19937_64 rng(2);
  std::string data(gSetBytes, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  return data;
}

// One set: its bytes, and the streams they are compressed into (one, or
// one per file for the sets of single files).
struct DataSet {
  std::string name;
  size_t raw_size = 0;
  size_t compressed_size = 0;
  std::vector<std::string> streams;
  std::vector<size_t> sizes;  // decoded size of each stream
};

std::vector<DataSet>& Sets() {
  static std::vector<DataSet> sets;
  return sets;
}

std::string Compress(const std::string& data) {
  std::string out(data.size() + data.size() / 50 + 1000, '\0');
  unsigned size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK)
    abort();
  out.resize(size);
  return out;
}

// libbz2 with large buffers (its fastest use), output thrown away.
size_t DecodeLibbz2(const std::string& compressed) {
  static std::vector<char> out(1 << 20);
  bz_stream strm = {};
  BZ2_bzDecompressInit(&strm, 0, 0);
  strm.next_in = const_cast<char*>(compressed.data());
  strm.avail_in = static_cast<unsigned>(compressed.size());
  size_t total = 0;
  int rv;
  do {
    strm.next_out = out.data();
    strm.avail_out = static_cast<unsigned>(out.size());
    rv = BZ2_bzDecompress(&strm);
    total += out.size() - strm.avail_out;
  } while (rv == BZ_OK);
  BZ2_bzDecompressEnd(&strm);
  if (rv != BZ_STREAM_END) abort();
  return total;
}

// Decodes with `decoder` (a fresh one per stream when null).
size_t DecodeWith(bz2::StreamDecoder* decoder, const std::string& compressed) {
  bz2::Input input;
  input.length = static_cast<long long>(compressed.size());
  input.read = [&](long long offset, char* buffer, int size) {
    const int n = static_cast<int>(std::min<long long>(size, input.length - offset));
    memcpy(buffer, compressed.data() + offset, static_cast<size_t>(n));
    return n;
  };
  size_t total = 0;
  const bz2::Output count = [&](const char*, size_t size) {
    total += size;
    return true;
  };
  const bz2::Status status = decoder ? decoder->Decode(input, count) : bz2::DecodeStream(input, count);
  if (status != bz2::Status::kOk) abort();
  return total;
}

size_t DecodeOurs(const std::string& compressed) { return DecodeWith(nullptr, compressed); }

// One decoder kept from stream to stream, as the updater's workers keep it.
size_t DecodeOursKept(const std::string& compressed) {
  static bz2::StreamDecoder decoder;
  return DecodeWith(&decoder, compressed);
}

void Run(benchmark::State& state, const DataSet* set, size_t (*decode)(const std::string&)) {
  for (auto _ : state) {
    for (size_t i = 0; i < set->streams.size(); ++i) {
      if (decode(set->streams[i]) != set->sizes[i]) abort();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->raw_size));
}

// Keeps the time per iteration of each run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      mTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
    }
  }
  void PrintRatios() const {
    printf("\nspeed per core, ours / libbz2 (median of the repetitions; kept: one decoder for all streams):\n");
    for (const DataSet& set : Sets()) {
      const double lib = Median("libbz2/" + set.name);
      const double ours = Median("ours/" + set.name);
      const double kept = Median("kept/" + set.name);
      printf("  %-18s %5zu streams %6.1f MB -> %5.1f MB  ratio %.2f  kept %.2f\n", set.name.c_str(),
             set.streams.size(), set.raw_size / 1e6, set.compressed_size / 1e6, ours > 0 ? lib / ours : 0.0,
             kept > 0 ? lib / kept : 0.0);
    }
  }

 private:
  double Median(const std::string& name) const {
    auto it = mTimes.find(name);
    if (it == mTimes.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> mTimes;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--set_bytes=", 12) == 0) gSetBytes = std::stoul(argv[i] + 12);
  }
  const std::pair<const char*, std::string (*)()> kinds[] = {
      {"shared-libraries", SharedLibraries}, {"programs", Programs}, {"python-library", PythonLibrary},
      {"text", Text}, {"random", Random},
  };
  auto add = [](const char* name, const std::vector<std::string>& parts) {
    DataSet set;
    set.name = name;
    for (const std::string& part : parts) {
      set.streams.push_back(Compress(part));
      set.sizes.push_back(part.size());
      set.raw_size += part.size();
      set.compressed_size += set.streams.back().size();
    }
    if (set.raw_size > 0) Sets().push_back(std::move(set));
  };
  for (const auto& [name, make] : kinds) add(name, {make()});
  add("python-files", PythonFiles());
  add("library-files", LibraryFiles());
  // Side by side: each set's two decoders one after the other.
  for (const DataSet& set : Sets()) {
    benchmark::RegisterBenchmark(("libbz2/" + set.name).c_str(), Run, &set, DecodeLibbz2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ours/" + set.name).c_str(), Run, &set, DecodeOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("kept/" + set.name).c_str(), Run, &set, DecodeOursKept)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  return 0;
}
