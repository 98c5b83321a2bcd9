/*
 * Lays out the records of a dump file so that they can be written and read as raw bytes. A reader
 * starts at Header, follows streamDirectoryRva to an array of numberOfStreams Directory entries,
 * and from each reaches one stream. Stream records point onward with the same size-and-offset
 * pair, for instance from a thread to its stack bytes and registers. The packing and the
 * assertions at the end hold the layout in place, so a field cannot be added or resized freely.
 */
#ifndef minidump_format_h__
#define minidump_format_h__

// The public minidump file format, as far as a Linux x86-64 writer and a
// reader of such dumps need it. Little-endian, packed; RVAs are offsets
// from the start of the file.

#include <cstdint>

namespace minidump {

// Stored little-endian, the bytes are 4D 44 4D 50, which read "MDMP" in file order.
constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr uint32_t kVersion = 0xA793;        // low 16 bits of Version

// The underlying type matches the width of Directory::streamType, where these values are stored.
enum StreamType : uint32_t {
  kThreadListStream = 3,
  kModuleListStream = 4,
  kMemoryListStream = 5,
  kExceptionStream = 6,
  kSystemInfoStream = 7,
  kMiscInfoStream = 15,
  kLinuxCpuInfoStream = 0x47670003,
  kLinuxProcStatusStream = 0x47670004,
  kLinuxCmdLineStream = 0x47670006,
  kLinuxEnvironStream = 0x47670007,
  kLinuxAuxvStream = 0x47670008,
  kLinuxMapsStream = 0x47670009,
};

constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kCodeViewElfSignature = 0x4270454C;
// AMD64 | control | integer | floating point.
constexpr uint32_t kContextAmd64Full = 0x0010000B;
constexpr uint32_t kMiscInfoProcessIdValid = 1;

#pragma pack(push, 1)

struct LocationDescriptor {
  uint32_t dataSize;
  uint32_t rva;
};

struct Header {
  uint32_t signature;
  uint32_t version;
  uint32_t numberOfStreams;
  uint32_t streamDirectoryRva;
  uint32_t checkSum;
  uint32_t timeDateStamp;
  uint64_t flags;
};

struct Directory {
  uint32_t streamType;
  LocationDescriptor location;
};

// Joins two address spaces: startOfMemoryRange is an address in the dumped process, while
// memory.rva is where the copied bytes lie in the file.
struct MemoryDescriptor {
  uint64_t startOfMemoryRange;
  LocationDescriptor memory;
};

struct Thread {
  uint32_t threadId;
  uint32_t suspendCount;
  uint32_t priorityClass;
  uint32_t priority;
  uint64_t teb;
  MemoryDescriptor stack;
  LocationDescriptor threadContext;
};

struct VersionInfo {
  uint32_t fields[13];
};

// Packing matters here: the fields before reserved0 take 92 bytes, so natural alignment would
// insert 4 bytes of padding and make the record 112 bytes instead of 108.
struct Module {
  uint64_t baseOfImage;
  uint32_t sizeOfImage;
  uint32_t checkSum;
  uint32_t timeDateStamp;
  uint32_t moduleNameRva;
  VersionInfo versionInfo;
  LocationDescriptor cvRecord;
  LocationDescriptor miscRecord;
  uint64_t reserved0;
  uint64_t reserved1;
};

struct ExceptionRecord {
  uint32_t exceptionCode;
  uint32_t exceptionFlags;
  uint64_t exceptionRecord;
  uint64_t exceptionAddress;
  uint32_t numberParameters;
  uint32_t unusedAlignment;
  uint64_t exceptionInformation[15];
};

// The alignment field puts exceptionRecord at offset 8, giving 8 + 152 + 8 = 168 bytes.
struct ExceptionStream {
  uint32_t threadId;
  uint32_t alignment;
  ExceptionRecord exceptionRecord;
  LocationDescriptor threadContext;
};

struct SystemInfo {
  uint16_t processorArchitecture;
  uint16_t processorLevel;
  uint16_t processorRevision;
  uint8_t numberOfProcessors;
  uint8_t productType;
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t buildNumber;
  uint32_t platformId;
  uint32_t csdVersionRva;
  uint16_t suiteMask;
  uint16_t reserved2;
  uint32_t cpuVendorId[3];
  uint32_t cpuVersionInformation;
  uint32_t cpuFeatureInformation;
  uint32_t cpuAmdExtendedFeatures;
};

// flags1 tells which of the later fields hold data; kMiscInfoProcessIdValid vouches for processId
// alone.
struct MiscInfo {
  uint32_t sizeOfInfo;
  uint32_t flags1;
  uint32_t processId;
  uint32_t processCreateTime;
  uint32_t processUserTime;
  uint32_t processKernelTime;
};

struct M128 {
  uint64_t low;
  uint64_t high;
};

// Field order is part of the format. The six pHome slots end at 0x30, the flags, mxCsr and segment
// registers bring eFlags to 0x44, and the debug registers fill 0x48 to 0x78, where rax starts.
// Sixteen 8-byte registers later comes rip at 0xF8.
struct ContextAmd64 {
  uint64_t pHome[6];
  uint32_t contextFlags;
  uint32_t mxCsr;
  uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
  uint32_t eFlags;
  uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
  uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
  uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  uint64_t rip;
  uint8_t fxsave[512];
  M128 vectorRegister[26];
  uint64_t vectorControl;
  uint64_t debugControl;
  uint64_t lastBranchToRip;
  uint64_t lastBranchFromRip;
  uint64_t lastExceptionToRip;
  uint64_t lastExceptionFromRip;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(MiscInfo) == 24);
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(__builtin_offsetof(ContextAmd64, contextFlags) == 0x30);
static_assert(__builtin_offsetof(ContextAmd64, eFlags) == 0x44);
static_assert(__builtin_offsetof(ContextAmd64, rax) == 0x78);
static_assert(__builtin_offsetof(ContextAmd64, rip) == 0xF8);
static_assert(__builtin_offsetof(ContextAmd64, fxsave) == 0x100);
static_assert(__builtin_offsetof(ContextAmd64, vectorRegister) == 0x300);

}  // namespace minidump

#endif  // minidump_format_h__
