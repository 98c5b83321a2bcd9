#include "crash_ways.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

// Kept out of the anonymous namespace and never inlined: their names are
// what the crash tests look for in a backtrace.
extern "C" {

__attribute__((noinline)) void CrashBySegv() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

__attribute__((noinline)) void CrashByAbort() {
  abort();
}

__attribute__((noinline)) void CrashByFpe() {
  // Integer division by zero, done by the processor itself.
  int quotient = 1;
  int remainder = 0;
  const int zero = 0;
  asm volatile("cltd\n\tidivl %2" : "+a"(quotient), "=&d"(remainder) : "r"(zero));
}

__attribute__((noinline)) void CrashByIll() {
  __builtin_trap();
}

__attribute__((noinline)) void CrashByBus() {
  // Touching a mapped page beyond the end of its (empty) file.
  const int fd = memfd_create("crash-demo-bus", MFD_CLOEXEC);
  void* page = fd >= 0 ? mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (page == MAP_FAILED) abort();
  *static_cast<volatile char*>(page) = 1;
}

__attribute__((noinline)) void CrashByTrap() {
  asm volatile("int3");
}

// The depth limit is never reached (the stack ends first); it keeps the
// recursion from being plainly endless to the compiler.
__attribute__((noinline)) int CrashByStackOverflow(long depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  asm volatile("" : : "r"(frame) : "memory");
  if (depth == 0x7fffffffffffL) return 0;
  return CrashByStackOverflow(depth + 1) + frame[0];
}

__attribute__((noinline)) void* CrashingThreadMain(void*) {
  CrashBySegv();
  return nullptr;
}

__attribute__((noinline)) void CrashOnThread() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, CrashingThreadMain, nullptr) != 0) abort();
  pthread_join(thread, nullptr);
}

__attribute__((noinline)) void* CrashTogetherMain(void* barrier) {
  pthread_barrier_wait(static_cast<pthread_barrier_t*>(barrier));
  CrashBySegv();
  return nullptr;
}

// Two threads crash at the same moment; one dump must come of it.
__attribute__((noinline)) void CrashOnTwoThreads() {
  pthread_barrier_t barrier;
  pthread_barrier_init(&barrier, nullptr, 3);
  pthread_t threads[2];
  for (pthread_t& t : threads) {
    if (pthread_create(&t, nullptr, CrashTogetherMain, &barrier) != 0) abort();
  }
  pthread_barrier_wait(&barrier);
  for (pthread_t& t : threads) pthread_join(t, nullptr);
}

}  // extern "C"

namespace {

void OverflowStack() { CrashByStackOverflow(0); }

struct Way {
  const char* name;
  CrashFunction function;
};

const Way kWays[] = {
    {"segv", CrashBySegv}, {"abort", CrashByAbort},  {"fpe", CrashByFpe},
    {"ill", CrashByIll},   {"bus", CrashByBus},      {"trap", CrashByTrap},
    {"stack-overflow", OverflowStack}, {"thread", CrashOnThread},
    {"two-threads", CrashOnTwoThreads},
};

}  // namespace

CrashFunction FindCrashWay(const char* way) {
  for (const Way& w : kWays) {
    if (strcmp(w.name, way) == 0) return w.function;
  }
  return nullptr;
}

const char* CrashWayNames() { return "segv|abort|fpe|ill|bus|trap|stack-overflow|thread|two-threads"; }
