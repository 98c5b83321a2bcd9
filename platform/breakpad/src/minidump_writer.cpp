/*
 * Writes the dump of a crashed process from inside that process, on the handler thread.
 * WriteMinidump reads the mappings, lists and captures the threads, then appends contexts, stacks,
 * code bytes and the streams through one DumpFile, noting each stream's place in a directory. Data
 * that others refer to is appended first, because its RVA must be known; the directory and header
 * go last into space skipped at the start. Large buffers come from the preallocated WorkArea, and
 * its io buffer is scratch that the steps reuse in turn, so nothing in it survives the next step.
 */
#include "minidump_writer.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "elf_build_id.h"
#include "minidump/format.h"
#include "proc_maps.h"
#include "safe_io.h"

namespace google_breakpad {

namespace {

constexpr uint64_t kStackBytes = 32 * 1024;
// The x86-64 System V ABI lets a leaf function keep data in the 128 bytes below rsp without moving
// it.
constexpr uint64_t kRedZone = 128;
// Memory kept on both sides of the crashing instruction.
constexpr uint64_t kCodeBytesAround = 256;
// A stack pointer below its stack (an overflow into the guard gap) is
// matched to the mapping above it when that starts this close.
constexpr uint64_t kGuardGapBytes = 2 * 1024 * 1024;

struct FileStream {
  uint32_t type;
  const char* path;
};
// A row added here also enlarges kStreamCount, and with it the directory and the space reserved
// for it.
constexpr FileStream kFileStreams[] = {
    {minidump::kLinuxProcStatusStream, "/proc/self/status"},
    {minidump::kLinuxMapsStream, "/proc/self/maps"},
    {minidump::kLinuxCmdLineStream, "/proc/self/cmdline"},
    {minidump::kLinuxAuxvStream, "/proc/self/auxv"},
};
constexpr int kFileStreamCount = sizeof(kFileStreams) / sizeof(kFileStreams[0]);
// Thread list, module list, memory list, exception, system info, misc info.
constexpr int kStreamCount = 6 + kFileStreamCount;

// An append cursor over a file descriptor it does not own. Positions are explicit (pwrite), so
// appends and later fill-ins do not disturb each other. ok_ stays false after the first failed
// write, while pos_ still advances, so callers need to check only once at the end.
class DumpFile {
 public:
  explicit DumpFile(int fd) : fd_(fd) {}
  bool ok() const { return ok_; }
  uint32_t pos() const { return pos_; }
  // Reserves space without writing; until WriteAt fills it, the gap reads as zeros once later data
  // is written.
  void Skip(uint32_t n) { pos_ += n; }

  uint32_t Append(const void* data, size_t size) {
    const uint32_t rva = pos_;
    WriteAt(rva, data, size);
    pos_ += static_cast<uint32_t>(size);
    return rva;
  }

  // Leaves pos_ alone. Short writes continue where they stopped, and a write of 0 bytes counts as
  // failure so that the loop cannot spin forever.
  void WriteAt(uint32_t rva, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, p + done, size - done, static_cast<off_t>(rva + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok_ = false;
        return;
      }
      done += static_cast<size_t>(n);
    }
  }

  // Copies our own memory; what cannot be read becomes zeros, so that the
  // range keeps its size.
  uint32_t AppendMemory(uint64_t address, size_t size) {
    const uint32_t rva = pos_;
    size_t done = 0;
    while (done < size) {
      // The system call itself: a C library wrapper may be instrumented to
      // check the memory it reads, and this memory is the crashed
      // process's, read whatever state it is in.
      const ssize_t n = syscall(SYS_pwrite64, fd_, address + done, size - done,
                                static_cast<off_t>(rva + done));
      if (n < 0 && errno == EINTR) continue;
      // The kernel reports an unreadable source as an error or a short count rather than a fault.
      // This is not a file failure, so ok_ stays set. Everything from that point on becomes zeros:
      // if the third page of a page-aligned 32 KB range is unreadable, 8 KB are real and 24 KB are
      // zeros.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    static const char kZeros[4096] = {};
    while (done < size) {
      const size_t chunk = size - done < sizeof(kZeros) ? size - done : sizeof(kZeros);
      WriteAt(static_cast<uint32_t>(rva + done), kZeros, chunk);
      if (!ok_) break;
      done += chunk;
    }
    pos_ += static_cast<uint32_t>(size);
    return rva;
  }

 private:
  int fd_;
  uint32_t pos_ = 0;
  bool ok_ = true;
};

// Builds the context from the signal frame, the only place that holds the registers at the moment
// of the crash. The frame carries no DS or ES, so these stay 0.
void ContextFromSignal(const CrashedThread& c, minidump::ContextAmd64* out) {
  *out = minidump::ContextAmd64{};
  const greg_t* g = c.context.uc_mcontext.gregs;
  out->contextFlags = minidump::kContextAmd64Full;
  // One 64-bit word holds four selectors: 0x002b000000000033 gives CS 0x33, GS 0, FS 0 and SS
  // 0x2b.
  const uint64_t csgsfs = static_cast<uint64_t>(g[REG_CSGSFS]);
  out->segCs = static_cast<uint16_t>(csgsfs);
  out->segGs = static_cast<uint16_t>(csgsfs >> 16);
  out->segFs = static_cast<uint16_t>(csgsfs >> 32);
  out->segSs = static_cast<uint16_t>(csgsfs >> 48);
  if (out->segSs == 0) out->segSs = 0x2b;
  out->eFlags = static_cast<uint32_t>(g[REG_EFL]);
  out->rax = g[REG_RAX];
  out->rcx = g[REG_RCX];
  out->rdx = g[REG_RDX];
  out->rbx = g[REG_RBX];
  out->rsp = g[REG_RSP];
  out->rbp = g[REG_RBP];
  out->rsi = g[REG_RSI];
  out->rdi = g[REG_RDI];
  out->r8 = g[REG_R8];
  out->r9 = g[REG_R9];
  out->r10 = g[REG_R10];
  out->r11 = g[REG_R11];
  out->r12 = g[REG_R12];
  out->r13 = g[REG_R13];
  out->r14 = g[REG_R14];
  out->r15 = g[REG_R15];
  out->rip = g[REG_RIP];
  // Without a saved floating-point state, fxsave and mxCsr stay zero although contextFlags
  // announces them.
  if (c.hasFpstate) {
    __builtin_memcpy(out->fxsave, c.fpstate, sizeof(out->fxsave));
    // MXCSR lies at byte 24 of an FXSAVE image.
    __builtin_memcpy(&out->mxCsr, c.fpstate + 24, sizeof(out->mxCsr));
  }
}

// The same record for the other threads, built from the registers that the capture step put into
// the ThreadRecord.
void ContextFromPtrace(const ThreadRecord& t, minidump::ContextAmd64* out) {
  *out = minidump::ContextAmd64{};
  const user_regs_struct& r = t.regs;
  out->contextFlags = minidump::kContextAmd64Full;
  out->segCs = static_cast<uint16_t>(r.cs);
  out->segDs = static_cast<uint16_t>(r.ds);
  out->segEs = static_cast<uint16_t>(r.es);
  out->segFs = static_cast<uint16_t>(r.fs);
  out->segGs = static_cast<uint16_t>(r.gs);
  out->segSs = static_cast<uint16_t>(r.ss);
  out->eFlags = static_cast<uint32_t>(r.eflags);
  out->rax = r.rax;
  out->rcx = r.rcx;
  out->rdx = r.rdx;
  out->rbx = r.rbx;
  out->rsp = r.rsp;
  out->rbp = r.rbp;
  out->rsi = r.rsi;
  out->rdi = r.rdi;
  out->r8 = r.r8;
  out->r9 = r.r9;
  out->r10 = r.r10;
  out->r11 = r.r11;
  out->r12 = r.r12;
  out->r13 = r.r13;
  out->r14 = r.r14;
  out->r15 = r.r15;
  out->rip = r.rip;
  // On x86-64 user_fpregs_struct has the FXSAVE layout, which makes the plain copy below valid;
  // the assert guards its size.
  static_assert(sizeof(t.fpregs) == sizeof(out->fxsave));
  __builtin_memcpy(out->fxsave, &t.fpregs, sizeof(out->fxsave));
  out->mxCsr = t.fpregs.mxcsr;
}

// The part of a thread's stack to keep: from just below the stack pointer
// (the red zone) up to kStackBytes, inside its mapping.
void PickStackRange(const MapsTable& maps, uint64_t sp, uint64_t* start, uint64_t* size) {
  *start = 0;
  *size = 0;
  const MapEntry* m = maps.Find(sp);
  uint64_t from = sp >= kRedZone ? sp - kRedZone : 0;
  // With sp outside any mapping, the bytes at sp cannot be kept, so the range starts at the bottom
  // of the stack above, where the newest frames of an overflow lie. If nothing is near enough, the
  // range stays empty.
  if (m == nullptr) {
    m = maps.Above(sp);
    if (m == nullptr || m->start - sp > kGuardGapBytes) return;
    from = m->start;
  }
  // For a mapping 0x10000-0x30000 and sp 0x10040, the red zone would begin at 0xffc0, so from
  // becomes 0x10000 and the range ends at 0x18000. With sp 0x2f000 it runs from 0x2ef80 to the
  // mapping's end, 0x1080 bytes.
  if (from < m->start) from = m->start;
  uint64_t to = from + kStackBytes;
  if (to > m->end) to = m->end;
  *start = from;
  *size = to - from;
}

// Writes a minidump string (UTF-16LE, length in bytes, then a NUL unit)
// from UTF-8 text. io is scratch.
uint32_t AppendMinidumpString(DumpFile* file, const char* text, size_t length, char* io) {
  // The first 4 bytes are left for the length, which is known only after the conversion.
  uint16_t* units = reinterpret_cast<uint16_t*>(io + 4);
  const size_t maxUnits = (kIoBufferSize - 8) / 2;
  size_t n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  // Each pass may add a surrogate pair, and the NUL needs one unit more, hence the margin of 2.
  // Longer text is cut here.
  while (p < end && n + 2 < maxUnits) {
    uint32_t cp = *p++;
    int extra = 0;
    if (cp >= 0xF0 && cp < 0xF8) { cp &= 0x07; extra = 3; }
    else if (cp >= 0xE0) { cp &= 0x0F; extra = 2; }
    else if (cp >= 0xC0) { cp &= 0x1F; extra = 1; }
    else if (cp >= 0x80) { cp = 0xFFFD; }
    for (; extra > 0; --extra) {
      // The offending byte is not consumed, so decoding resumes with it: C3 41 gives U+FFFD and
      // then A.
      if (p == end || (*p & 0xC0) != 0x80) { cp = 0xFFFD; break; }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    // Code points above 0xFFFF need two units: U+1F600 becomes 0xF600 after the subtraction, then
    // D83D DE00.
    if (cp >= 0x10000 && cp < 0x110000) {
      cp -= 0x10000;
      units[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
      units[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      units[n++] = static_cast<uint16_t>(cp > 0xFFFF ? 0xFFFD : cp);
    }
  }
  units[n] = 0;
  // The stored length leaves out the NUL: "ab" has length 4 and takes 4 + 4 + 2 = 10 bytes.
  const uint32_t bytes = static_cast<uint32_t>(n * 2);
  __builtin_memcpy(io, &bytes, 4);
  return file->Append(io, 4 + bytes + 2);
}

// Copies a file in buffer-sized pieces until a read returns nothing, since /proc files do not
// report their size beforehand. A file that cannot be opened gives an empty stream and does not
// fail the dump.
minidump::LocationDescriptor AppendFileContents(DumpFile* file, const char* path, char* io) {
  minidump::LocationDescriptor where = {0, file->pos()};
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return where;
  for (;;) {
    const ssize_t n = ReadRetrying(fd, io, kIoBufferSize);
    if (n <= 0) break;
    file->Append(io, static_cast<size_t>(n));
    where.dataSize += static_cast<uint32_t>(n);
  }
  close(fd);
  return where;
}

// Fills work->modules from the mappings. A module begins at a mapping of file offset 0 with an
// absolute path, and its name is later taken from that mapping through mapIndex.
void FindModules(ExceptionHandler::WorkArea* work) {
  const MapsTable& maps = work->maps;
  work->moduleCount = 0;
  for (int i = 0; i < maps.count && work->moduleCount < kMaxModules; ++i) {
    const MapEntry& e = maps.entries[i];
    if (e.offset != 0 || e.inode == 0 || e.nameLength == 0 || maps.Name(e)[0] != '/') continue;
    // Only mapped ELF objects are modules (not shared memory or devices).
    char magic[4];
    if (!e.readable || !ReadOwnMemory(magic, e.start, sizeof(magic)) || magic[0] != 0x7f ||
        magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F') {
      continue;
    }
    uint64_t end = e.end;
    // Later segments of the same file extend the module. An anonymous mapping (inode 0), another
    // file or a fresh mapping at offset 0 ends it: 0x7000-0x8000 at offset 0 followed by
    // 0x8000-0xa000 at offset 0x1000 gives base 0x7000 and size 0x3000.
    for (int j = i + 1; j < maps.count; ++j) {
      const MapEntry& next = maps.entries[j];
      if (next.inode != e.inode || next.offset == 0) break;
      end = next.end;
    }
    ModuleRecord& m = work->modules[work->moduleCount++];
    m = ModuleRecord{};
    m.base = e.start;
    m.size = end - e.start;
    m.mapIndex = static_cast<uint32_t>(i);
  }
}

// Works in two passes: names and build IDs first, because the Module records hold their RVAs and
// must follow the count without gaps.
minidump::LocationDescriptor WriteModuleList(DumpFile* file, ExceptionHandler::WorkArea* work) {
  FindModules(work);
  for (int i = 0; i < work->moduleCount; ++i) {
    ModuleRecord& m = work->modules[i];
    const MapEntry& e = work->maps.entries[m.mapIndex];
    m.nameRva = AppendMinidumpString(file, work->maps.Name(e), e.nameLength, work->io);
    uint8_t cv[4 + 64];
    const uint32_t signature = minidump::kCodeViewElfSignature;
    __builtin_memcpy(cv, &signature, 4);
    const size_t idLength = ReadLoadedBuildId(m.base, cv + 4, 64);
    // A 20-byte build ID gives a 24-byte record. Without an ID, cvSize and cvRva stay 0 and the
    // module has no CodeView record.
    if (idLength > 0) {
      m.cvSize = static_cast<uint32_t>(4 + idLength);
      m.cvRva = file->Append(cv, m.cvSize);
    }
  }
  const uint32_t count = static_cast<uint32_t>(work->moduleCount);
  const uint32_t rva = file->Append(&count, sizeof(count));
  for (int i = 0; i < work->moduleCount; ++i) {
    const ModuleRecord& m = work->modules[i];
    minidump::Module out = {};
    out.baseOfImage = m.base;
    out.sizeOfImage = static_cast<uint32_t>(m.size);
    out.moduleNameRva = m.nameRva;
    out.cvRecord = {m.cvSize, m.cvRva};
    file->Append(&out, sizeof(out));
  }
  return {static_cast<uint32_t>(4 + count * sizeof(minidump::Module)), rva};
}

// Consumes one number and the dot after it, so that successive calls walk the release text:
// "6.8.0-45" gives 6, 8 and 0.
uint32_t ParseVersionPart(const char** p, const char* end) {
  const uint32_t v = static_cast<uint32_t>(ParseDecimal(p, end));
  if (*p < end && **p == '.') ++*p;
  return v;
}

minidump::LocationDescriptor WriteSystemInfo(DumpFile* file, ExceptionHandler::WorkArea* work) {
  minidump::SystemInfo info = {};
  info.processorArchitecture = minidump::kArchitectureAmd64;
  // The field has 8 bits; without the clamp 256 CPUs would be stored as 0.
  info.numberOfProcessors = static_cast<uint8_t>(work->cpuCount > 255 ? 255 : work->cpuCount);
  info.platformId = minidump::kPlatformLinux;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX.
    info.cpuVendorId[0] = ebx;
    info.cpuVendorId[1] = edx;
    info.cpuVendorId[2] = ecx;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    info.cpuVersionInformation = eax;
    info.cpuFeatureInformation = edx;
    // Level is the base family; revision holds the base model in the high byte and the stepping in
    // the low one. An eax of 0x906EA gives level 6 and revision 0x0E0A. The extended bits survive
    // only in cpuVersionInformation.
    info.processorLevel = static_cast<uint16_t>((eax >> 8) & 0xF);
    info.processorRevision = static_cast<uint16_t>((((eax >> 4) & 0xF) << 8) | (eax & 0xF));
  }
  struct utsname u;
  if (uname(&u) == 0) {
    const char* p = u.release;
    const char* end = p + StringLength(p);
    info.majorVersion = ParseVersionPart(&p, end);
    info.minorVersion = ParseVersionPart(&p, end);
    info.buildNumber = ParseVersionPart(&p, end);
    // The handler passes this same buffer to WriteMinidump as the file path, so the file must
    // already be open and path must not be read after this point.
    char* csd = work->path;  // free at this point
    csd[0] = '\0';
    const char* parts[] = {u.sysname, " ", u.release, " ", u.version, " ", u.machine};
    for (const char* part : parts) AppendString(csd, sizeof(work->path), part);
    info.csdVersionRva = AppendMinidumpString(file, csd, StringLength(csd), work->io);
  }
  return {sizeof(info), file->Append(&info, sizeof(info))};
}

}  // namespace

// Returns false when the file cannot be created or a write fails; missing threads or unreadable
// memory only make the dump poorer. The caller keeps session and passes it to ReleaseThreads after
// its callback, so this function does not release it.
bool WriteMinidump(const char* path, ExceptionHandler::WorkArea* work, pid_t handlerTid,
                   CaptureSession* session) {
  // O_EXCL refuses an existing file and O_NOFOLLOW a symbolic link as the last path component.
  // Mode 0600 matters because the dump contains process memory.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  DumpFile file(fd);
  const CrashedThread& crashed = work->crashed;

  ReadProcMaps(&work->maps, work->io);
  work->threadCount = ListThreads(work->threads, kMaxThreads, work->io);
  bool listed = false;
  for (int i = 0; i < work->threadCount; ++i) listed |= work->threads[i].tid == crashed.tid;
  if (!listed) {  // more threads than room: the crashed one must be there
    // When the table is full, the last entry gives way to the crashed thread.
    const int slot = work->threadCount < kMaxThreads ? work->threadCount++ : kMaxThreads - 1;
    work->threads[slot] = ThreadRecord{};
    work->threads[slot].tid = crashed.tid;
  }
  CaptureThreads(work->threads, work->threadCount, handlerTid, crashed.tid, session);

  // 32 + 10 * 12 = 152 bytes are reserved, so the first context lands at offset 152.
  file.Skip(sizeof(minidump::Header) + kStreamCount * sizeof(minidump::Directory));

  // Contexts and stacks. The crashed thread's state comes from its signal
  // frame; the handler thread (this one) is left out.
  uint32_t crashedContextRva = 0;
  // Kept records move to the front of the same array. kept never exceeds i, so no record is
  // overwritten before it has been visited.
  int kept = 0;
  for (int i = 0; i < work->threadCount; ++i) {
    ThreadRecord& t = work->threads[i];
    minidump::ContextAmd64 context;
    // This test comes first: by now the crashed thread is running its signal handler, so captured
    // registers would show the handler and not the crash.
    if (t.tid == crashed.tid) {
      ContextFromSignal(crashed, &context);
    } else if (t.captured) {
      ContextFromPtrace(t, &context);
    } else {
      continue;
    }
    t.contextRva = file.Append(&context, sizeof(context));
    if (t.tid == crashed.tid) crashedContextRva = t.contextRva;
    uint64_t size;
    PickStackRange(work->maps, context.rsp, &t.stackStart, &size);
    t.stackSize = static_cast<uint32_t>(size);
    t.stackRva = file.AppendMemory(t.stackStart, t.stackSize);
    work->threads[kept++] = t;
  }
  work->threadCount = kept;

  // Code around the crashing instruction, when it lies in readable memory.
  const uint64_t rip = static_cast<uint64_t>(crashed.context.uc_mcontext.gregs[REG_RIP]);
  uint64_t codeStart = 0, codeSize = 0;
  if (const MapEntry* m = work->maps.Find(rip); m != nullptr && m->readable) {
    // With rip 0x401050 in a mapping that starts at 0x401000, the range is 0x401000-0x401150, or
    // 336 bytes. A jump to an unmapped address keeps no code.
    codeStart = rip - kCodeBytesAround < m->start ? m->start : rip - kCodeBytesAround;
    const uint64_t codeEnd = rip + kCodeBytesAround > m->end ? m->end : rip + kCodeBytesAround;
    codeSize = codeEnd - codeStart;
  }
  const uint32_t codeRva = codeSize > 0 ? file.AppendMemory(codeStart, codeSize) : 0;

  // The entries are not initialised, so the steps below must fill exactly kStreamCount of them; a
  // new stream needs the count raised too.
  minidump::Directory dir[kStreamCount];
  int d = 0;

  // Thread list.
  {
    const uint32_t count = static_cast<uint32_t>(work->threadCount);
    const uint32_t rva = file.Append(&count, sizeof(count));
    for (int i = 0; i < work->threadCount; ++i) {
      const ThreadRecord& t = work->threads[i];
      minidump::Thread out = {};
      out.threadId = static_cast<uint32_t>(t.tid);
      // The memory list below refers to the same bytes, so each stack is stored once.
      out.stack = {t.stackStart, {t.stackSize, t.stackRva}};
      out.threadContext = {sizeof(minidump::ContextAmd64), t.contextRva};
      file.Append(&out, sizeof(out));
    }
    dir[d++] = {minidump::kThreadListStream, {4 + count * static_cast<uint32_t>(sizeof(minidump::Thread)), rva}};
  }
  // Memory list: every stack, and the code bytes.
  {
    uint32_t count = 0;
    // Counts by the same test that skips records below; if the two differed, the count and stream
    // size would be wrong.
    for (int i = 0; i < work->threadCount; ++i) count += work->threads[i].stackSize > 0;
    count += codeSize > 0;
    const uint32_t rva = file.Append(&count, sizeof(count));
    for (int i = 0; i < work->threadCount; ++i) {
      const ThreadRecord& t = work->threads[i];
      if (t.stackSize == 0) continue;
      const minidump::MemoryDescriptor m = {t.stackStart, {t.stackSize, t.stackRva}};
      file.Append(&m, sizeof(m));
    }
    if (codeSize > 0) {
      const minidump::MemoryDescriptor m = {codeStart, {static_cast<uint32_t>(codeSize), codeRva}};
      file.Append(&m, sizeof(m));
    }
    dir[d++] = {minidump::kMemoryListStream,
                {4 + count * static_cast<uint32_t>(sizeof(minidump::MemoryDescriptor)), rva}};
  }
  dir[d++] = {minidump::kModuleListStream, WriteModuleList(&file, work)};
  // Exception.
  {
    minidump::ExceptionStream e = {};
    e.threadId = static_cast<uint32_t>(crashed.tid);
    e.exceptionRecord.exceptionCode = static_cast<uint32_t>(crashed.signo);
    e.exceptionRecord.exceptionFlags = static_cast<uint32_t>(crashed.info.si_code);
    // For a sent signal, si_addr shares its storage with the sender's ids and holds no address, so
    // rip is used instead.
    const bool sent = crashed.info.si_code <= 0;  // raised by a process, not by a fault
    e.exceptionRecord.exceptionAddress =
        sent ? rip : reinterpret_cast<uint64_t>(crashed.info.si_addr);
    // Points to the context already written for the thread list instead of a second copy.
    e.threadContext = {sizeof(minidump::ContextAmd64), crashedContextRva};
    dir[d++] = {minidump::kExceptionStream, {sizeof(e), file.Append(&e, sizeof(e))}};
  }
  dir[d++] = {minidump::kSystemInfoStream, WriteSystemInfo(&file, work)};
  {
    minidump::MiscInfo misc = {};
    misc.sizeOfInfo = sizeof(misc);
    misc.flags1 = minidump::kMiscInfoProcessIdValid;
    misc.processId = static_cast<uint32_t>(getpid());
    dir[d++] = {minidump::kMiscInfoStream, {sizeof(misc), file.Append(&misc, sizeof(misc))}};
  }
  for (const FileStream& s : kFileStreams) {
    dir[d++] = {s.type, AppendFileContents(&file, s.path, work->io)};
  }

  const uint32_t dirRva = sizeof(minidump::Header);
  // Fills the skipped space now that the stream positions are known. The header follows last, so a
  // dump cut short before that lacks its signature.
  file.WriteAt(dirRva, dir, sizeof(dir));
  minidump::Header header = {};
  header.signature = minidump::kSignature;
  header.version = minidump::kVersion;
  header.numberOfStreams = kStreamCount;
  header.streamDirectoryRva = dirRva;
  header.timeDateStamp = static_cast<uint32_t>(time(nullptr));
  file.WriteAt(0, &header, sizeof(header));
  const bool ok = file.ok();
  close(fd);
  return ok;
}

}  // namespace google_breakpad
