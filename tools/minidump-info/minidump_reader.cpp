/*
 * Turns the bytes of a minidump into a DumpSummary and formats that summary as text. The in-memory
 * ReadMinidump wraps its buffer and calls the other one, which puts a Bytes around the source and
 * runs ReadDump. ReadDump checks the header, walks the stream directory and hands the thread list,
 * module list and exception streams to Reader; other streams get their type recorded and their
 * range checked. Bytes remembers a failed read, so the status ReadDump returns is final only after
 * ReadMinidump has looked at that failure. When reading stops early, the summary keeps what was
 * filled in so far.
 */
#include "minidump_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "minidump/format.h"

namespace {

// Borrows the buffer, which must outlive the object. CopyOut checks no range itself and relies on
// Bytes::Copy having done so.
class MemoryDumpBytes : public DumpBytes {
 public:
  MemoryDumpBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool CopyOut(uint64_t offset, size_t length, void* out, int*) const override {
    // memcpy must not get a null pointer even for zero bytes, and the data() of an empty vector
    // may be null.
    if (length > 0) memcpy(out, data_ + offset, length);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The dump's bytes with their bounds checked. The first failed read is
// kept: the reader stops at it, and the caller tells a read error from a
// dump cut short.
class Bytes {
 public:
  // The size is taken once, so that every check uses the same bound even if the file changes
  // meanwhile.
  explicit Bytes(const DumpBytes& source) : source_(source), size_(source.Size()) {}
  bool Has(uint64_t offset, uint64_t length) const {
    // Subtracting after the first test cannot wrap, while offset + length could. With size_ 100,
    // offset 90 and length 20, the test is 20 <= 10 and fails. Zero bytes at the very end are
    // accepted.
    return offset <= size_ && length <= size_ - offset;
  }
  // Copies a structure at offset; false when it does not lie in the file
  // or cannot be read.
  template <class T>
  bool Get(uint64_t offset, T* out) const {
    return Copy(offset, sizeof(T), out);
  }
  bool Copy(uint64_t offset, uint64_t length, void* out) const {
    // After one failure every later copy fails too, so the first error number is never
    // overwritten.
    if (!Has(offset, length) || failed_) return false;
    int error_number = 0;
    if (source_.CopyOut(offset, static_cast<size_t>(length), out, &error_number)) return true;
    failed_ = true;
    error_number_ = error_number;
    return false;
  }
  bool failed() const { return failed_; }
  int error_number() const { return error_number_; }

 private:
  const DumpBytes& source_;
  uint64_t size_;
  // Mutable because the readers hold a const Bytes, yet a failed copy must be recorded.
  mutable bool failed_ = false;
  mutable int error_number_ = 0;
};

// Expects a code point that is no surrogate and at most 0x10FFFF; ReadString sees to that. For
// example 0xE9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Module names are paths, and build IDs a few dozen bytes: longer ones
// (only a damaged or hostile dump has them) are shown cut, with "...", so
// that the memory used stays small whatever the file says.
constexpr uint32_t kMaxNameBytes = 64 * 1024;
constexpr uint32_t kMaxBuildIdBytes = 1024;
constexpr char kCutMarker[] = "...";

// A minidump string (byte length, UTF-16LE units) as UTF-8.
bool ReadString(const Bytes& file, uint32_t rva, std::string* out) {
  uint32_t length;
  // The whole stated length must lie in the file, even if only its first part is then read. The
  // sum is made in 64 bits, since an rva near the 32-bit limit would wrap.
  if (!file.Get(rva, &length) || !file.Has(uint64_t{rva} + 4, length)) return false;
  const bool cut = length > kMaxNameBytes;
  std::vector<uint8_t> text(cut ? kMaxNameBytes : length);
  if (!file.Copy(uint64_t{rva} + 4, text.size(), text.data())) return false;
  const uint8_t* p = text.data();
  // An odd last byte is dropped: a length of 5 gives 2 units.
  const size_t units = text.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const uint32_t low = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // step of i then skips the low unit.
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        // Only the high unit is replaced; the unit after it is decoded on its own in the next
        // round.
        u = 0xFFFD;
      }
    } else if (u >= 0xD800 && u < 0xE000) {
      // A low unit without a high one before it, or a high one in the last place, perhaps split
      // from its partner by the cut.
      u = 0xFFFD;
    }
    AppendUtf8(u, out);
  }
  if (cut) *out += kCutMarker;
  return true;
}

// Parsers for the streams that have their own fields in the summary. False means stop: ReadDump
// turns it into kCutShort, and ReadMinidump changes that to kReadError if the source failed with a
// system error.
struct Reader {
  const Bytes& file;
  DumpSummary* summary;
  std::string* problem;

  bool CutShort(const char* what) {
    *problem = what;
    return false;
  }

  // A list stream: a count, then that many entries of type T, all in the
  // file. Calls each(entry) until it returns false.
  template <class T, class Each>
  bool ForEachEntry(const minidump::LocationDescriptor& where, const char* what, Each each) {
    uint32_t count;
    // The 64-bit product keeps a huge count from wrapping to a small size, so such a count is
    // refused before the loop starts.
    if (!file.Get(where.rva, &count) || !file.Has(uint64_t{where.rva} + 4, uint64_t{count} * sizeof(T))) {
      return CutShort(what);
    }
    for (uint32_t i = 0; i < count; ++i) {
      T entry = {};
      // Entries are copied one at a time, so the count does not decide how much is held here. The
      // range was checked above, so a failure at this point comes from the source.
      if (!file.Get(uint64_t{where.rva} + 4 + uint64_t{i} * sizeof(T), &entry)) return CutShort(what);
      if (!each(entry)) return false;
    }
    return true;
  }

  bool Threads(const minidump::LocationDescriptor& where) {
    return ForEachEntry<minidump::Thread>(where, "thread list", [&](const minidump::Thread& t) {
      DumpSummary::Thread out;
      out.id = t.threadId;
      minidump::ContextAmd64 context;
      // A context smaller than the structure is no error: the thread is kept with hasRegisters
      // false. Of a larger one only the leading part is read.
      if (t.threadContext.dataSize >= sizeof(context)) {
        if (!file.Get(t.threadContext.rva, &context)) return CutShort("thread context");
        out.hasRegisters = true;
        out.rip = context.rip;
        out.rsp = context.rsp;
      }
      // The stack bytes are not copied; the check is there to notice a dump that ends inside them.
      if (!file.Has(t.stack.memory.rva, t.stack.memory.dataSize)) return CutShort("thread stack");
      summary->threads.push_back(out);
      return true;
    });
  }

  bool Modules(const minidump::LocationDescriptor& where) {
    return ForEachEntry<minidump::Module>(where, "module list", [&](const minidump::Module& m) {
      DumpSummary::Module out;
      out.base = m.baseOfImage;
      out.size = m.sizeOfImage;
      if (!ReadString(file, m.moduleNameRva, &out.name)) return CutShort("module name");
      if (m.cvRecord.dataSize > 0) {
        if (!file.Has(m.cvRecord.rva, m.cvRecord.dataSize)) return CutShort("module record");
        uint32_t signature = 0;
        // The result is not tested: beyond the end of the file signature stays 0 and no build ID
        // is taken, and a source failure is remembered by Bytes and makes the next read fail.
        file.Get(m.cvRecord.rva, &signature);
        if (signature == minidump::kCodeViewElfSignature && m.cvRecord.dataSize > 4) {
          // The ID is what follows the 4-byte signature, so a record of 6 bytes has an ID of 2
          // bytes, shown as 4 hex digits.
          const uint32_t length = m.cvRecord.dataSize - 4;
          std::vector<uint8_t> id(length > kMaxBuildIdBytes ? kMaxBuildIdBytes : length);
          if (!file.Copy(uint64_t{m.cvRecord.rva} + 4, id.size(), id.data())) return CutShort("module record");
          char hex[3];
          for (uint8_t byte : id) {
            snprintf(hex, sizeof(hex), "%02x", byte);
            out.buildId += hex;
          }
          if (length > id.size()) out.buildId += kCutMarker;
        }
      }
      summary->modules.push_back(out);
      return true;
    });
  }

  bool Exception(const minidump::LocationDescriptor& where) {
    minidump::ExceptionStream e;
    // The stream's own size is tested as well, because a stream too small for the structure may
    // still have enough file after it.
    if (where.dataSize < sizeof(e) || !file.Get(where.rva, &e)) return CutShort("exception");
    summary->hasException = true;
    summary->signal = e.exceptionRecord.exceptionCode;
    summary->code = e.exceptionRecord.exceptionFlags;
    summary->address = e.exceptionRecord.exceptionAddress;
    summary->crashedThread = e.threadId;
    return true;
  }
};

struct NamedValue {
  uint32_t value;
  const char* name;
};

const NamedValue kStreamNames[] = {
    {minidump::kThreadListStream, "ThreadList"},
    {minidump::kModuleListStream, "ModuleList"},
    {minidump::kMemoryListStream, "MemoryList"},
    {minidump::kExceptionStream, "Exception"},
    {minidump::kSystemInfoStream, "SystemInfo"},
    {minidump::kMiscInfoStream, "MiscInfo"},
    {minidump::kLinuxCpuInfoStream, "LinuxCpuInfo"},
    {minidump::kLinuxProcStatusStream, "LinuxProcStatus"},
    {minidump::kLinuxCmdLineStream, "LinuxCmdLine"},
    {minidump::kLinuxEnvironStream, "LinuxEnviron"},
    {minidump::kLinuxAuxvStream, "LinuxAuxv"},
    {minidump::kLinuxMapsStream, "LinuxMaps"},
};

// Numbers are written out, so the names do not depend on the signal.h of the machine that runs the
// tool.
const NamedValue kSignalNames[] = {
    {1, "SIGHUP"},   {2, "SIGINT"},   {3, "SIGQUIT"},  {4, "SIGILL"},   {5, "SIGTRAP"},
    {6, "SIGABRT"},  {7, "SIGBUS"},   {8, "SIGFPE"},   {9, "SIGKILL"},  {10, "SIGUSR1"},
    {11, "SIGSEGV"}, {12, "SIGUSR2"}, {13, "SIGPIPE"}, {14, "SIGALRM"}, {15, "SIGTERM"},
    {31, "SIGSYS"},
};

// Returns null for a value not in the table; the callers then fall back to a fixed text or the
// number.
template <size_t N>
const char* NameOf(const NamedValue (&table)[N], uint32_t value) {
  for (const NamedValue& n : table) {
    if (n.value == value) return n.name;
  }
  return nullptr;
}

// Untrusted text goes out with its control bytes escaped.
std::string Printable(const std::string& text) {
  std::string out;
  // Unsigned, because bytes from 0x80 up would be negative in a signed char, pass the < 0x20 test
  // and break UTF-8 names into escapes.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char esc[5];
      snprintf(esc, sizeof(esc), "\\x%02x", c);
      out += esc;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

bool FileDumpBytes::CopyOut(uint64_t offset, size_t length, void* out, int* error_number) const {
  auto* to = static_cast<uint8_t*>(out);
  // pread may deliver less than asked, so the loop goes on from where it stopped.
  while (length > 0) {
    const ssize_t got = pread(mFd, to, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before the range did; it is reported as error number 0, which
    // ReadMinidump takes for a cut dump.
    if (got <= 0) {
      *error_number = got < 0 ? errno : 0;
      return false;
    }
    to += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

ReadStatus ReadMinidump(const uint8_t* data, size_t size, DumpSummary* summary, std::string* problem) {
  return ReadMinidump(MemoryDumpBytes(data, size), summary, problem);
}

namespace {

ReadStatus ReadDump(const Bytes& file, DumpSummary* summary, std::string* problem) {
  minidump::Header header;
  // A file too short for the header counts as not a minidump, not as cut short. Only the low 16
  // bits of the version are compared.
  if (!file.Get(0, &header) || header.signature != minidump::kSignature ||
      (header.version & 0xFFFF) != minidump::kVersion) {
    return ReadStatus::kNotMinidump;
  }
  if (!file.Has(header.streamDirectoryRva, uint64_t{header.numberOfStreams} * sizeof(minidump::Directory))) {
    *problem = "stream directory";
    return ReadStatus::kCutShort;
  }
  Reader reader{file, summary, problem};
  for (uint32_t i = 0; i < header.numberOfStreams; ++i) {
    minidump::Directory d = {};
    if (!file.Get(uint64_t{header.streamDirectoryRva} + uint64_t{i} * sizeof(d), &d)) {
      *problem = "stream directory";
      return ReadStatus::kCutShort;
    }
    // Recorded before the data is checked, so after kCutShort the list can end with the stream
    // that failed.
    summary->streams.push_back(d.streamType);
    if (!file.Has(d.location.rva, d.location.dataSize)) {
      *problem = "stream data";
      return ReadStatus::kCutShort;
    }
    // Stays true for types without a parser, which are listed and skipped.
    bool ok = true;
    if (d.streamType == minidump::kThreadListStream) ok = reader.Threads(d.location);
    else if (d.streamType == minidump::kModuleListStream) ok = reader.Modules(d.location);
    else if (d.streamType == minidump::kExceptionStream) ok = reader.Exception(d.location);
    if (!ok) return ReadStatus::kCutShort;
  }
  return ReadStatus::kOk;
}

}  // namespace

ReadStatus ReadMinidump(const DumpBytes& bytes, DumpSummary* summary, std::string* problem) {
  Bytes file(bytes);
  const ReadStatus status = ReadDump(file, summary, problem);
  // A failed read outranks the status: failing on the header, for instance, makes ReadDump say
  // kNotMinidump.
  if (!file.failed()) return status;
  // A file that ended before its size is a dump cut short (it shrank).
  if (file.error_number() == 0) {
    // ReadDump sets no text when the header could not be read. The test relies on the caller
    // passing an empty string.
    if (problem->empty()) *problem = "the file";
    return ReadStatus::kCutShort;
  }
  *problem = strerror(file.error_number());
  return ReadStatus::kReadError;
}

std::string FormatSummary(const DumpSummary& s) {
  std::string out;
  char line[512];
  if (s.hasException) {
    const char* name = NameOf(kSignalNames, s.signal);
    // The code is printed as signed, so 0xFFFFFFFA shows as -6.
    snprintf(line, sizeof(line), "Crash: %s (signal %" PRIu32 "), code %" PRId32 ", address 0x%016" PRIx64
             ", thread %" PRIu32 "\n",
             name ? name : "unknown signal", s.signal, static_cast<int32_t>(s.code), s.address, s.crashedThread);
  } else {
    snprintf(line, sizeof(line), "Crash: none recorded\n");
  }
  out += line;
  snprintf(line, sizeof(line), "Threads: %zu\n", s.threads.size());
  out += line;
  for (const DumpSummary::Thread& t : s.threads) {
    if (t.hasRegisters) {
      // hasException is tested too, since crashedThread is 0 by default and would otherwise mark a
      // thread with ID 0.
      snprintf(line, sizeof(line), "  thread %" PRIu32 "%s: rip 0x%016" PRIx64 " rsp 0x%016" PRIx64 "\n", t.id,
               s.hasException && t.id == s.crashedThread ? " (crashed)" : "", t.rip, t.rsp);
    } else {
      snprintf(line, sizeof(line), "  thread %" PRIu32 ": no registers\n", t.id);
    }
    out += line;
  }
  snprintf(line, sizeof(line), "Modules: %zu\n", s.modules.size());
  out += line;
  for (const DumpSummary::Module& m : s.modules) {
    // The second address is one past the module: 0x400000 with size 0x2000 prints 0x402000 as its
    // end.
    snprintf(line, sizeof(line), "  0x%016" PRIx64 "-0x%016" PRIx64 " %s ", m.base, m.base + m.size,
             m.buildId.empty() ? "-" : m.buildId.c_str());
    out += line;
    // Names can be far longer than line, so they are appended directly.
    out += Printable(m.name);
    out += "\n";
  }
  out += "Streams:";
  for (uint32_t type : s.streams) {
    const char* name = NameOf(kStreamNames, type);
    if (name) {
      out += " ";
      out += name;
    } else {
      snprintf(line, sizeof(line), " 0x%08" PRIx32, type);
      out += line;
    }
  }
  out += "\n";
  return out;
}
