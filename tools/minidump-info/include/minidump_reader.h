#ifndef minidump_info_minidump_reader_h__
#define minidump_info_minidump_reader_h__

// Reads what a minidump holds, from untrusted bytes: every count, size and
// offset is checked against the file before it is used.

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

enum class ReadStatus { kOk, kNotMinidump, kCutShort };

// Fills summary from the dump's bytes. On kCutShort, *problem names what
// reaches past the end.
ReadStatus ReadMinidump(const uint8_t* data, size_t size, DumpSummary* summary, std::string* problem);

// The report that minidump-info prints.
std::string FormatSummary(const DumpSummary& summary);

#endif  // minidump_info_minidump_reader_h__
