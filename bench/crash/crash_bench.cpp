// Crash handling costs, run by hand: <build>/bench/crash_bench
//
// SignalToDumpClosed/N: a child process with N threads crashes; the time
// from just before the faulting write to the moment the dump file is
// closed (the after-dump callback), and the dump's size.
// AnnotateCrashReport/N: one annotation changed with N others present (the
// whole annotation text is rebuilt each time).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "google_breakpad/exception_handler.h"
#include "nsCOMPtr.h"
#include "crashclient/nsFaultpost.h"
#include "nsILocalFile.h"
#include "nsString.h"

namespace {

// Filled in by the child process and read by the parent after waitpid, so it holds plain data with
// no pointers into the child's own memory.
struct Timing {
  timespec beforeCrash;
  timespec dumpClosed;
  char dumpPath[4096];
};

Timing* gTiming = nullptr;

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9; }

// Runs in the crashing child. A non-empty dumpPath is what tells the parent that this callback was
// reached.
bool RecordDumpClosed(const char* dir, const char* id, void*, bool succeeded) {
  clock_gettime(CLOCK_MONOTONIC, &gTiming->dumpClosed);
  std::string path = std::string(dir) + "/" + id + ".dmp";  // after the timing: no longer crash time
  snprintf(gTiming->dumpPath, sizeof(gTiming->dumpPath), "%s", path.c_str());
  return succeeded;
}

// pause returns whenever a signal handler has run, hence the loop; the thread lasts until its
// process ends.
void* Idle(void*) {
  for (;;) pause();
  return nullptr;
}

// The calling thread counts towards `threads`: 1 starts no extra thread, 64 starts 63.
[[noreturn]] void CrashingChild(int threads, const char* dir) {
  for (int i = 1; i < threads; ++i) {
    pthread_t t;
    pthread_create(&t, nullptr, Idle, nullptr);
  }
  google_breakpad::ExceptionHandler handler(dir, nullptr, RecordDumpClosed, nullptr, true);
  clock_gettime(CLOCK_MONOTONIC, &gTiming->beforeCrash);
  // The inner volatile keeps the store from being dropped as unused; the outer one makes the
  // compiler load the pointer afresh, so it cannot assume null and rearrange the code around the
  // write.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  // Reached only if the write did not end the process; _exit skips the exit handlers and stdio
  // buffers inherited from the parent.
  _exit(0);
}

void SignalToDumpClosed(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  char dir[] = "/tmp/crash_bench_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  // Mapped shared and before any fork: in private memory the child's writes would go to its own
  // copy and the parent would never see them.
  gTiming = static_cast<Timing*>(
      mmap(nullptr, sizeof(Timing), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  double bytes = 0;
  for (auto _ : state) {
    // Cleared each round, or a child that wrote no dump would leave the previous round's path
    // standing.
    gTiming->dumpPath[0] = '\0';
    const pid_t pid = fork();
    if (pid == 0) CrashingChild(threads, dir);
    int status;
    waitpid(pid, &status, 0);
    struct stat st;
    if (gTiming->dumpPath[0] == '\0' || stat(gTiming->dumpPath, &st) != 0) {
      state.SkipWithError("no dump");
      break;
    }
    bytes = static_cast<double>(st.st_size);
    unlink(gTiming->dumpPath);
    // Both times are taken in the child, so the cost of fork and waitpid stays out of the result.
    state.SetIterationTime(Seconds(gTiming->dumpClosed) - Seconds(gTiming->beforeCrash));
  }
  state.counters["dump_bytes"] = bytes;
  munmap(gTiming, sizeof(Timing));
  rmdir(dir);
}
BENCHMARK(SignalToDumpClosed)->Arg(1)->Arg(8)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void AnnotateCrashReport(benchmark::State& state) {
  char dir[] = "/tmp/crash_bench_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  setenv("TMPDIR", dir, 1);
  nsCOMPtr<nsILocalFile> xre;
  if (NS_FAILED(NS_NewNativeLocalFile(nsDependentCString(dir), PR_TRUE, getter_AddRefs(xre))) ||
      NS_FAILED(Faultpost::SetExceptionHandler(xre, nullptr))) {
    state.SkipWithError("no set-up");
    return;
  }
  // Arg(10) sets Key0 to Key9. The smallest Arg is 1, so the Key0 changed in the timed loop has
  // already been set here.
  for (int64_t i = 0; i < state.range(0); ++i) {
    const std::string key = "Key" + std::to_string(i);
    Faultpost::AnnotateCrashReport(nsDependentCString(key.c_str()), NS_LITERAL_CSTRING("a value of some length"));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Faultpost::AnnotateCrashReport(NS_LITERAL_CSTRING("Key0"), NS_LITERAL_CSTRING("changed value\nwith a line")));
  }
  Faultpost::UnsetExceptionHandler();
  const std::string cleanup = std::string("rm -rf ") + dir;
  if (system(cleanup.c_str()) != 0) state.SkipWithError("scratch folder left");
}
BENCHMARK(AnnotateCrashReport)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
