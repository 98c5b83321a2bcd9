// The reader on dumps built here: a small whole one, and the same with its
// counts, offsets and lengths damaged or the file cut anywhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "minidump/format.h"
#include "minidump_reader.h"

namespace {

// A dump with a thread list (one thread and its context), a module list
// (one module, its name and build ID) and an exception stream, laid out
// back to back so that every byte belongs to something.
struct SmallDump {
  std::vector<uint8_t> bytes;
  // Offsets of fields in bytes; the damage table and the overlong-name test use them to overwrite
  // a thread count or a name length.
  size_t threadCountAt, moduleNameAt, cvAt, contextAt;

  template <class T>
  size_t Add(const T& value) {
    // The returned offset is what the dump's structures store as an rva. Nothing is padded, so a
    // value may land unaligned, which is why it is copied with memcpy.
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    memcpy(bytes.data() + at, &value, sizeof(T));
    return at;
  }
  // Overwrites in place and never grows the buffer, so at + sizeof(T) must not pass its end.
  template <class T>
  void Put(size_t at, const T& value) {
    memcpy(bytes.data() + at, &value, sizeof(T));
  }

  // Writes the header, an empty directory, then the data of each stream. The directory is filled
  // in last, because its entries need offsets known only after the data has been added.
  SmallDump() {
    minidump::Header h = {};
    h.signature = minidump::kSignature;
    h.version = minidump::kVersion;
    h.numberOfStreams = 3;
    h.streamDirectoryRva = sizeof(h);
    Add(h);
    const size_t dirAt = bytes.size();
    minidump::Directory dir[3] = {};
    Add(dir);

    minidump::ContextAmd64 context = {};
    context.rip = 0x401000;
    context.rsp = 0x7ffd0000;
    contextAt = Add(context);
    const uint8_t stack[16] = {};
    const size_t stackAt = Add(stack);
    const uint32_t one = 1;
    threadCountAt = Add(one);
    minidump::Thread t = {};
    t.threadId = 42;
    // A location is given as size first, then offset.
    t.stack = {0x7ffd0000, {sizeof(stack), static_cast<uint32_t>(stackAt)}};
    t.threadContext = {sizeof(context), static_cast<uint32_t>(contextAt)};
    Add(t);
    // The 4 is the entry count that stands before the entries.
    dir[0] = {minidump::kThreadListStream, {static_cast<uint32_t>(4 + sizeof(t)), static_cast<uint32_t>(threadCountAt)}};

    // Counts the bytes of the text without its terminator: 3 units of 2 bytes. The array below has
    // a fourth unit, the zero.
    const uint32_t nameLength = 6;
    moduleNameAt = Add(nameLength);
    const char16_t name[4] = {u'/', u'a', u'\u00e9', 0};
    Add(name);
    // Four bytes of signature, then the build ID, which the report shows as abcd.
    const uint8_t cv[6] = {0x4C, 0x45, 0x70, 0x42, 0xAB, 0xCD};
    cvAt = Add(cv);
    const size_t modulesAt = Add(one);
    minidump::Module m = {};
    m.baseOfImage = 0x400000;
    m.sizeOfImage = 0x2000;
    m.moduleNameRva = static_cast<uint32_t>(moduleNameAt);
    m.cvRecord = {sizeof(cv), static_cast<uint32_t>(cvAt)};
    Add(m);
    dir[1] = {minidump::kModuleListStream, {static_cast<uint32_t>(4 + sizeof(m)), static_cast<uint32_t>(modulesAt)}};

    minidump::ExceptionStream e = {};
    e.threadId = 42;
    e.exceptionRecord.exceptionCode = 11;
    e.exceptionRecord.exceptionFlags = 1;
    e.exceptionRecord.exceptionAddress = 0x10;
    // The exception comes last, so a dump that lacks even its final byte has an incomplete stream.
    const size_t exceptionAt = Add(e);
    dir[2] = {minidump::kExceptionStream, {sizeof(e), static_cast<uint32_t>(exceptionAt)}};
    Put(dirAt, dir);
  }

  // A size below bytes.size() stands for a file cut at that point.
  ReadStatus Read(DumpSummary* summary, size_t size) const {
    std::string problem;
    return ReadMinidump(bytes.data(), size, summary, &problem);
  }
};

TEST(MinidumpReader, ReadsEveryPart) {
  const SmallDump dump;
  DumpSummary s;
  ASSERT_EQ(dump.Read(&s, dump.bytes.size()), ReadStatus::kOk);
  ASSERT_TRUE(s.hasException);
  EXPECT_EQ(s.signal, 11u);
  EXPECT_EQ(s.crashedThread, 42u);
  ASSERT_EQ(s.threads.size(), 1u);
  EXPECT_EQ(s.threads[0].rip, 0x401000u);
  ASSERT_EQ(s.modules.size(), 1u);
  EXPECT_EQ(s.modules[0].name, "/a\xc3\xa9");
  EXPECT_EQ(s.modules[0].buildId, "abcd");
  EXPECT_EQ(FormatSummary(s),
            "Crash: SIGSEGV (signal 11), code 1, address 0x0000000000000010, thread 42\n"
            "Threads: 1\n"
            "  thread 42 (crashed): rip 0x0000000000401000 rsp 0x000000007ffd0000\n"
            "Modules: 1\n"
            "  0x0000000000400000-0x0000000000402000 abcd /a\xc3\xa9\n"
            "Streams: ThreadList ModuleList Exception\n");
}

TEST(MinidumpReader, FileCutAnywhereIsReportedNeverRead) {
  const SmallDump dump;
  // Tries each length short of the whole dump. Below the header's size the reader cannot recognise
  // the format; from there on the directory or a stream's data reaches past the end.
  for (size_t size = 0; size < dump.bytes.size(); ++size) {
    DumpSummary s;
    EXPECT_EQ(dump.Read(&s, size), size < sizeof(minidump::Header) ? ReadStatus::kNotMinidump : ReadStatus::kCutShort)
        << size;
  }
}

struct Damage {
  // Also becomes the name of the test case, so it must be unique and made of letters, digits or
  // underscores.
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*apply)(SmallDump*);
  ReadStatus status;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class DamagedDump : public ::testing::TestWithParam<Damage> {};

// Rows with damage that the reader tolerates expect kOk.
TEST_P(DamagedDump, IsRefusedWithoutReadingOutside) {
  SmallDump dump;
  GetParam().apply(&dump);
  DumpSummary s;
  EXPECT_EQ(dump.Read(&s, dump.bytes.size()), GetParam().status);
}

// Offsets 0, 4, 8 and 12 are the header's signature, version, stream count and directory offset.
// Some values are chosen to wrap in 32 bits: 0x40000000 entries of a size divisible by 4 would
// come to 0 bytes, and a directory at 0xFFFFFFF0 would end near the start of the file. An odd name
// length of 5 loses its last byte and gives "/a". The lone surrogate replaces the first unit of
// the name and is followed by an ordinary letter, so it is decoded as U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedDump,
    ::testing::Values(
        Damage{"WrongSignature", [](SmallDump* d) { d->Put<uint32_t>(0, 0x504D444E); }, ReadStatus::kNotMinidump},
        Damage{"WrongVersion", [](SmallDump* d) { d->Put<uint32_t>(4, 0xA794); }, ReadStatus::kNotMinidump},
        Damage{"VersionHighBitsIgnored", [](SmallDump* d) { d->Put<uint32_t>(4, 0x1234A793); }, ReadStatus::kOk},
        Damage{"HugeStreamCount", [](SmallDump* d) { d->Put<uint32_t>(8, 0xFFFFFFFF); }, ReadStatus::kCutShort},
        Damage{"DirectoryOutside", [](SmallDump* d) { d->Put<uint32_t>(12, 0xFFFFFFF0); }, ReadStatus::kCutShort},
        Damage{"HugeThreadCount", [](SmallDump* d) { d->Put<uint32_t>(d->threadCountAt, 0x40000000); },
               ReadStatus::kCutShort},
        Damage{"NameLengthPastTheEnd", [](SmallDump* d) { d->Put<uint32_t>(d->moduleNameAt, 0xFFFFFFFE); },
               ReadStatus::kCutShort},
        Damage{"OddNameLength", [](SmallDump* d) { d->Put<uint32_t>(d->moduleNameAt, 5); }, ReadStatus::kOk},
        Damage{"LoneSurrogateInName", [](SmallDump* d) { d->Put<uint16_t>(d->moduleNameAt + 4, 0xD800); },
               ReadStatus::kOk}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.what); });

TEST(MinidumpReader, ControlBytesInNamesAreEscapedInTheReport) {
  DumpSummary s;
  // The summary is filled by hand, so this tests the report alone. The name tries to start a line
  // of its own; in the expected text the newline is four visible characters.
  s.modules.push_back({0x1000, 0x1000, "/evil\nCrash: fake", ""});
  const std::string report = FormatSummary(s);
  EXPECT_NE(report.find("/evil\\x0aCrash: fake\n"), std::string::npos) << report;
}

// The dump's bytes in an unnamed temporary file; closed with the object.
struct DumpFile {
  // If tmpfile fails, stream stays null; the tests assert on it before they call fd().
  explicit DumpFile(const std::vector<uint8_t>& bytes) : stream(tmpfile()) {
    if (stream) {
      (void)!fwrite(bytes.data(), 1, bytes.size(), stream);
      // The reader uses the descriptor with pread and would not see bytes still in the stream's
      // buffer.
      fflush(stream);
    }
  }
  ~DumpFile() {
    if (stream) fclose(stream);
  }
  // A copy would close the same stream a second time.
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  int fd() const { return fileno(stream); }
  FILE* stream;
};

TEST(MinidumpReader, FileReadByPartsGivesWhatTheBytesGive) {
  const SmallDump dump;
  DumpFile file(dump.bytes);
  ASSERT_NE(file.stream, nullptr);
  DumpSummary fromFile, fromMemory;
  std::string problem;
  // The same dump read through pread and from memory must give the same report.
  ASSERT_EQ(ReadMinidump(FileDumpBytes(file.fd(), dump.bytes.size()), &fromFile, &problem), ReadStatus::kOk)
      << problem;
  ASSERT_EQ(dump.Read(&fromMemory, dump.bytes.size()), ReadStatus::kOk);
  EXPECT_EQ(FormatSummary(fromFile), FormatSummary(fromMemory));
}

TEST(MinidumpReader, FileThatShrankIsCutShortAndAReadErrorIsNamed) {
  const SmallDump dump;
  DumpFile file(dump.bytes);
  ASSERT_NE(file.stream, nullptr);
  // The file loses its second half, but the reader is told the old size below. Its range checks
  // therefore pass and pread meets the end of the file, as when a dump shrinks while it is read.
  ASSERT_EQ(ftruncate(file.fd(), static_cast<off_t>(dump.bytes.size() / 2)), 0);
  DumpSummary s;
  std::string problem;
  EXPECT_EQ(ReadMinidump(FileDumpBytes(file.fd(), dump.bytes.size()), &s, &problem), ReadStatus::kCutShort);

  problem.clear();
  // The descriptor -1 makes the very first pread fail with EBADF, so this also shows that a read
  // error replaces the kNotMinidump that ReadDump gives for an unreadable header.
  EXPECT_EQ(ReadMinidump(FileDumpBytes(-1, dump.bytes.size()), &s, &problem), ReadStatus::kReadError);
  EXPECT_EQ(problem, strerror(EBADF));
}

// A name as long as the file allows is shown cut, so that a hostile dump
// cannot make the reader hold its whole size.
TEST(MinidumpReader, OverlongModuleNameIsCut) {
  SmallDump dump;
  // The filler goes after everything else, so the offsets stored in the dump stay right.
  dump.bytes.resize(dump.bytes.size() + 200000, 'x');
  // From the first byte of the name, 4 past its length field, to the end of the file, rounded down
  // to an even number. The name now runs over the structures behind it, which are still read by
  // their own offsets.
  const uint32_t length = static_cast<uint32_t>((dump.bytes.size() - dump.moduleNameAt - 4) & ~size_t{1});
  dump.Put<uint32_t>(dump.moduleNameAt, length);
  DumpSummary s;
  ASSERT_EQ(dump.Read(&s, dump.bytes.size()), ReadStatus::kOk);
  ASSERT_EQ(s.modules.size(), 1u);
  // The cut leaves 64 KiB, which is 32768 units. A unit takes at most 3 bytes in UTF-8 (a
  // surrogate pair takes 4 for two units), and the marker adds 3.
  EXPECT_LE(s.modules[0].name.size(), 3u * 32768 + 3);
  EXPECT_EQ(s.modules[0].name.substr(s.modules[0].name.size() - 3), "...");
}

}  // namespace
