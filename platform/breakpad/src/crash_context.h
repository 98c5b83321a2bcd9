#ifndef breakpad_crash_context_h__
#define breakpad_crash_context_h__

// Storage for one crash, allocated once at set-up (one anonymous shared
// mapping, so that the thread-capture helper process can fill the thread
// records in place). Nothing at crash time allocates.

#include <signal.h>
#include <sys/types.h>
#include <sys/user.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "google_breakpad/exception_handler.h"

namespace google_breakpad {

// What the crashing thread saw.
struct CrashedThread {
  int signo;
  pid_t tid;
  siginfo_t info;
  ucontext_t context;
  uint8_t fpstate[512];  // FXSAVE image from the signal frame
  bool hasFpstate;
};

// One thread of the process. The capture helper fills tid, captured and
// the registers; the writer fills the rest.
struct ThreadRecord {
  pid_t tid;
  int captured;
  int stopSignal;
  user_regs_struct regs;
  user_fpregs_struct fpregs;
  uint64_t stackStart;
  uint32_t stackSize;
  uint32_t stackRva;
  uint32_t contextRva;
};

struct MapEntry {
  uint64_t start;
  uint64_t end;
  uint64_t offset;
  uint64_t inode;
  bool readable;
  uint32_t nameOffset;  // into MapsTable::names
  uint32_t nameLength;
};

struct ModuleRecord {
  uint64_t base;
  uint64_t size;
  uint32_t mapIndex;  // the mapping that gives the name
  uint32_t nameRva;
  uint32_t cvRva;
  uint32_t cvSize;
};

constexpr int kMaxThreads = 2048;
constexpr int kMaxMaps = 8192;
constexpr int kMaxModules = 1024;
constexpr size_t kMapNamesSize = 512 * 1024;
constexpr size_t kIoBufferSize = 64 * 1024;

struct MapsTable {
  int count;
  MapEntry entries[kMaxMaps];
  char names[kMapNamesSize];

  const MapEntry* Find(uint64_t address) const;
  // The first mapping that starts above address, or null.
  const MapEntry* Above(uint64_t address) const;
  const char* Name(const MapEntry& e) const { return names + e.nameOffset; }
};

}  // namespace google_breakpad

struct google_breakpad::ExceptionHandler::WorkArea {
  CrashedThread crashed;
  int threadCount;
  ThreadRecord threads[kMaxThreads];
  MapsTable maps;
  int moduleCount;
  ModuleRecord modules[kMaxModules];
  char io[kIoBufferSize];
  char path[4200];
  int cpuCount;
};

#endif  // breakpad_crash_context_h__
