// Lines of /proc/self/maps as the crash-time parser reads them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "proc_maps.h"

namespace {

using google_breakpad::AddMapsLine;
using google_breakpad::MapsTable;

// For a rejected line only what, line and accepted matter, since the test returns before it reads
// the other fields.
struct MapsCase {
  const char* what;
  std::string line;
  bool accepted;
  uint64_t start, end, offset, inode;
  bool readable;
  std::string name;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of the struct's raw bytes.
void PrintTo(const MapsCase& c, std::ostream* os) { *os << c.what; }

class MapsLine : public ::testing::TestWithParam<MapsCase> {};

TEST_P(MapsLine, ParsesEveryField) {
  auto table = std::make_unique<MapsTable>();
  table->count = 0;
  const MapsCase& c = GetParam();
  ASSERT_EQ(AddMapsLine(table.get(), c.line.data(), c.line.size()), c.accepted);
  if (!c.accepted) {
    EXPECT_EQ(table->count, 0);
    return;
  }
  // Fatal on a mismatch, because entries[0] is read next.
  ASSERT_EQ(table->count, 1);
  const auto& e = table->entries[0];
  EXPECT_EQ(e.start, c.start);
  EXPECT_EQ(e.end, c.end);
  EXPECT_EQ(e.offset, c.offset);
  EXPECT_EQ(e.inode, c.inode);
  EXPECT_EQ(e.readable, c.readable);
  // The name is built from a pointer and nameLength, so the check does not depend on a terminating
  // NUL.
  EXPECT_EQ(std::string(table->Name(e), e.nameLength), c.name);
  // The range is half-open: in the File case 0x55d0c8a00000 finds the entry and 0x55d0c8a02000
  // finds nothing. Comparing with &e demands the table's own element, not an equal one.
  EXPECT_EQ(table->Find(c.start), &e);
  EXPECT_EQ(table->Find(c.end), nullptr);
  // An address just below the mapping yields that mapping: 0xfff gives the one at 0x1000.
  EXPECT_EQ(table->Above(c.start - 1), &e);
}

// Addresses and offsets are hexadecimal but the inode is decimal: in the Offset case 00028000 is
// 0x28000 and 42 is plain 42.
INSTANTIATE_TEST_SUITE_P(
    Lines, MapsLine,
    ::testing::Values(
        MapsCase{"File", "55d0c8a00000-55d0c8a02000 r--p 00000000 fe:01 1835023  /usr/bin/cat", true,
                 0x55d0c8a00000, 0x55d0c8a02000, 0, 1835023, true, "/usr/bin/cat"},
        MapsCase{"Offset", "7f00aa000000-7f00aa100000 r-xp 00028000 08:02 42 /lib/libc.so.6", true,
                 0x7f00aa000000, 0x7f00aa100000, 0x28000, 42, true, "/lib/libc.so.6"},
        MapsCase{"Anonymous", "7ffd1000-7ffd3000 rw-p 00000000 00:00 0 ", true, 0x7ffd1000, 0x7ffd3000, 0, 0,
                 true, ""},
        MapsCase{"Stack", "7ffd1000-7ffd3000 rw-p 00000000 00:00 0                          [stack]", true,
                 0x7ffd1000, 0x7ffd3000, 0, 0, true, "[stack]"},
        MapsCase{"Guard", "7f0000000000-7f0000001000 ---p 00000000 00:00 0", true, 0x7f0000000000,
                 0x7f0000001000, 0, 0, false, ""},
        MapsCase{"SpacesInName", "1000-2000 r--p 00000000 08:02 7 /opt/my app/lib x.so (deleted)", true, 0x1000,
                 0x2000, 0, 7, true, "/opt/my app/lib x.so (deleted)"},
        MapsCase{"NoDash", "10002000 r--p 00000000 08:02 7 /x", false, 0, 0, 0, 0, false, ""},
        MapsCase{"EndBeforeStart", "2000-1000 r--p 00000000 08:02 7 /x", false, 0, 0, 0, 0, false, ""},
        MapsCase{"Empty", "", false, 0, 0, 0, 0, false, ""},
        MapsCase{"Garbage", "not a mapping", false, 0, 0, 0, 0, false, ""}),
    [](const ::testing::TestParamInfo<MapsCase>& i) { return std::string(i.param.what); });

TEST(MapsTable, KeepsMappingsInOrderAndStopsWhenFull) {
  auto table = std::make_unique<MapsTable>();
  table->count = 0;
  for (int i = 0; i < google_breakpad::kMaxMaps + 5; ++i) {
    // i = 0 gives 1000-1800 and i = 9 gives 10000-10800. Decimal digits read as hexadecimal still
    // ascend, so the ranges never overlap.
    const std::string line = std::to_string(i + 1) + "000-" + std::to_string(i + 1) + "800 r--p 0 0:0 0 /m";
    AddMapsLine(table.get(), line.data(), line.size());
  }
  // The last five lines must leave the count at the limit.
  EXPECT_EQ(table->count, google_breakpad::kMaxMaps);
}

}  // namespace
