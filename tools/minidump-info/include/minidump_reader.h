#ifndef minidump_info_minidump_reader_h__
#define minidump_info_minidump_reader_h__

// Reads what a minidump holds, from untrusted bytes: every count, size and
// offset is checked against the file before it is used. Only the parts the
// summary needs are read (a header, a directory, the lists and the
// structures and names they point to), so a dump is never held whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DumpSummary {
  bool hasException = false;
  uint32_t signal = 0;
  uint32_t code = 0;
  uint64_t address = 0;
  uint32_t crashedThread = 0;

  struct Thread {
    uint32_t id = 0;
    bool hasRegisters = false;
    uint64_t rip = 0;
    uint64_t rsp = 0;
  };
  std::vector<Thread> threads;

  struct Module {
    uint64_t base = 0;
    uint64_t size = 0;
    std::string name;     // UTF-8
    std::string buildId;  // lowercase hex, empty when there is none
  };
  std::vector<Module> modules;

  std::vector<uint32_t> streams;  // stream types, in directory order
};

enum class ReadStatus { kOk, kNotMinidump, kCutShort, kReadError };

// Where a dump's bytes come from.
class DumpBytes {
 public:
  virtual ~DumpBytes() = default;
  virtual uint64_t Size() const = 0;
  // Copies the `length` bytes at `offset` (which lie within Size()) to
  // `out`. False when they cannot be read; then *error_number is the
  // system's reason, or 0 when the file ended early (it shrank).
  virtual bool CopyOut(uint64_t offset, size_t length, void* out, int* error_number) const = 0;
};

// The bytes of an open file, read by parts with pread. Not copyable; does
// not own the descriptor.
class FileDumpBytes : public DumpBytes {
 public:
  FileDumpBytes(int fd, uint64_t size) : mFd(fd), mSize(size) {}
  FileDumpBytes(const FileDumpBytes&) = delete;
  FileDumpBytes& operator=(const FileDumpBytes&) = delete;
  uint64_t Size() const override { return mSize; }
  bool CopyOut(uint64_t offset, size_t length, void* out, int* error_number) const override;

 private:
  int mFd;
  uint64_t mSize;
};

// Fills summary from the dump. On kCutShort, *problem names what reaches
// past the end; on kReadError it is the system's reason (strerror text).
ReadStatus ReadMinidump(const DumpBytes& bytes, DumpSummary* summary, std::string* problem);
// The same on bytes in memory.
ReadStatus ReadMinidump(const uint8_t* data, size_t size, DumpSummary* summary, std::string* problem);

// The report that minidump-info prints.
std::string FormatSummary(const DumpSummary& summary);

#endif  // minidump_info_minidump_reader_h__
