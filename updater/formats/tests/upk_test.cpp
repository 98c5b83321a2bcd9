// Indexing and raw reads of update archives.

#include "upk.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// An index entry with a NUL-terminated name.
RawEntry Entry(uint32_t offset, uint32_t length, const std::string& name) {
  // The one-character Bytes adds a real NUL; a "\0" literal would append nothing.
  return {offset, length, 0644, name + Bytes(1, '\0')};
}

// "UPK1", index offset 8, then the index of `index_bytes` with its size.
Bytes ArchiveWithIndex(const Bytes& index_bytes) {
  // Offset 8 is the first byte after the header, so the index size follows at once and there is no
  // item data.
  return "UPK1" + BE32(8) + BE32(static_cast<uint32_t>(index_bytes.size())) + index_bytes;
}

// One file image and whether upk_open should accept it.
struct OpenCase {
  const char* label;
  Bytes bytes;
  bool opens;
};

TEST(updater_formats_upk_open, AcceptsOnlyWellFormedArchives) {
  // Three 4-byte fields, one letter and its NUL make 14 bytes, the smallest entry that opens. The
  // cases below with 13 stray bytes or an empty name (12 + 1 = 13) stay one byte under that.
  const Bytes one_entry = IndexBytes({Entry(0, 0, "a")});
  // For the cases that write their own header. With "DATA" in between, the index moves from offset
  // 8 to 8 + 4 = 12.
  const Bytes sized_entry = BE32(static_cast<uint32_t>(one_entry.size())) + one_entry;
  const OpenCase cases[] = {
      {"one entry", ArchiveWithIndex(one_entry), true},
      {"two entries", ArchiveWithIndex(IndexBytes({Entry(0, 0, "a"), Entry(0, 0, "bc")})), true},
      {"entry of exactly 14 bytes", ArchiveWithIndex(IndexBytes({Entry(1, 2, "x")})), true},
      {"index placed after item data",
       "UPK1" + BE32(12) + "DATA" + sized_entry, true},
      {"empty file", "", false},
      {"wrong magic", "UPK2" + BE32(8) + sized_entry, false},
      {"lower-case magic", "upk1" + BE32(8) + sized_entry, false},
      {"magic only", "UPK1", false},
      {"index offset cut short", "UPK1" + Bytes("\0\0", 2), false},
      {"index offset beyond the file", "UPK1" + BE32(4096), false},
      {"index offset of 2^31", "UPK1" + BE32(0x80000000u) + one_entry, false},
      {"index size cut short", "UPK1" + BE32(8) + Bytes("\0\0\0", 3), false},
      {"index size 0", "UPK1" + BE32(8) + BE32(0), false},
      {"index shorter than its size", "UPK1" + BE32(8) + BE32(100) + one_entry, false},
      {"index size 2^32 - 1", "UPK1" + BE32(8) + BE32(0xFFFFFFFFu) + one_entry, false},
      {"index size 2^31", "UPK1" + BE32(8) + BE32(0x80000000u) + one_entry, false},
      {"1 stray byte after the last entry", ArchiveWithIndex(one_entry + "z"), false},
      {"13 stray bytes after the last entry", ArchiveWithIndex(one_entry + Bytes(13, '\0')), false},
      {"entry shorter than 14 bytes", ArchiveWithIndex(IndexBytes({Entry(0, 0, "")})), false},
      {"name without NUL at the end of the index",
       ArchiveWithIndex(one_entry + IndexBytes({{0, 0, 0644, "abcdef"}})), false},
      {"lone name without NUL", ArchiveWithIndex(IndexBytes({{0, 0, 0644, "ab"}})), false},
  };
  ScratchDir dir;
  for (const OpenCase& c : cases) {
    const std::string path = dir.Write("archive.upk", c.bytes);
    UpkArchive* archive = upk_open(path.c_str());
    EXPECT_EQ(archive != nullptr, c.opens) << c.label;
    // The refused cases arrive here with a null archive, so this loop needs upk_close to accept
    // null.
    upk_close(archive);
  }
}

TEST(updater_formats_upk_open, MissingFileDoesNotOpen) {
  ScratchDir dir;
  EXPECT_EQ(upk_open(dir.File("absent.upk").c_str()), nullptr);
  // On Linux a directory can be opened read-only but not read, so a successful open alone must not
  // count as an archive.
  EXPECT_EQ(upk_open(dir.path().c_str()), nullptr) << "a directory";
}

TEST(updater_formats_upk_open, KeepsEntryFieldsAndNames) {
  ScratchDir dir;
  // Every byte of the first offset differs, so a swapped byte order would show. The lengths of the
  // two entries fall on either side of the signed limit: 0x00000A0B stays positive, while
  // 0xFFFFFFFF comes back as -1.
  const std::string path = dir.Write(
      "a.upk", ArchiveWithIndex(IndexBytes({{0x01020304, 0x00000A0B, 0x000101ED, Bytes("bin/app\0", 8)},
                                            {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFF0000, Bytes("x\0", 2)}})));
  UpkArchive* archive = upk_open(path.c_str());
  ASSERT_NE(archive, nullptr);
  const UpkItem* app = upk_find_item(archive, "bin/app");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->data_offset, 0x01020304);
  EXPECT_EQ(app->data_length, 0x0A0B);
  EXPECT_EQ(app->mode_flags, 0x000101EDu);
  EXPECT_STREQ(app->name, "bin/app");
  const UpkItem* x = upk_find_item(archive, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->data_length, -1) << "values of 2^31 and above are negative";
  upk_close(archive);
}

struct HashCase {
  const char* name;
  int bucket;
};

TEST(updater_formats_upk_hash, BucketsFollowTheNameHash) {
  // These values fit a hash that multiplies by 37, adds the next byte and keeps the low 8 bits:
  // "a" is 97, and "ab" is 97 * 37 + 98 = 3687, which leaves 103. The "\xff" case needs bytes
  // counted as unsigned, or the bucket could turn out negative.
  const HashCase cases[] = {
      {"", 0}, {"a", 97}, {"ab", 103}, {"\xff", 255}, {"update.manifest", 56}, {"bin/app.exe", 201},
  };
  for (const HashCase& c : cases) EXPECT_EQ(upk_hash_name(c.name), c.bucket) << c.name;
}

// Lookup must compare whole names after choosing the bucket: "8I" also falls into bucket 97 but is
// not in the index, and "du" and "dupe" differ from "dup" in length alone. Each entry has its own
// nonzero offset, which tells the two "dup" entries apart (3 is the first, 5 the second) and
// leaves 0 free to mean not found.
TEST(updater_formats_upk_find, WalksChainsAndPrefersTheFirstDuplicate) {
  // "a", "0q", "1L" and "7n" all hash to bucket 97.
  ScratchDir dir;
  const std::string path = dir.Write(
      "a.upk", ArchiveWithIndex(IndexBytes({Entry(1, 0, "a"), Entry(2, 0, "0q"), Entry(3, 0, "dup"),
                                            Entry(4, 0, "1L"), Entry(5, 0, "dup"), Entry(6, 0, "7n")})));
  UpkArchive* archive = upk_open(path.c_str());
  ASSERT_NE(archive, nullptr);
  const struct {
    const char* name;
    int offset;  // 0: not found
  } cases[] = {{"a", 1}, {"0q", 2}, {"1L", 4}, {"7n", 6}, {"dup", 3}, {"8I", 0}, {"A", 0},
               {"du", 0}, {"dupe", 0}, {"", 0}};
  for (const auto& c : cases) {
    const UpkItem* item = upk_find_item(archive, c.name);
    if (c.offset == 0) {
      EXPECT_EQ(item, nullptr) << c.name;
    } else {
      ASSERT_NE(item, nullptr) << c.name;
      EXPECT_EQ(item->data_offset, c.offset) << c.name;
    }
  }
  // The chain of bucket 97 keeps index order.
  const UpkItem* chain = archive->buckets[97];
  // Names from other buckets, here both "dup" entries, must not appear in this chain, and it must
  // end in null after the last name.
  const char* expected[] = {"a", "0q", "1L", "7n"};
  for (const char* name : expected) {
    ASSERT_NE(chain, nullptr) << name;
    EXPECT_STREQ(chain->name, name);
    chain = chain->next;
  }
  EXPECT_EQ(chain, nullptr);
  upk_close(archive);
}

// One item range as the index states it, one read request, and the return value expected: the byte
// count, or -1 for a refused request.
struct ReadCase {
  const char* label;
  uint32_t data_offset;
  uint32_t data_length;
  int offset;
  int size;
  int result;
  const char* bytes;  // what lands in the buffer
};

TEST(updater_formats_upk_read, ReadsWithinTheItemOnly) {
  // Item data "0123456789" at offset 8; the file ends right after the index.
  const Bytes data = "0123456789";
  // A read is clipped to the item: from offset 6 of 10, a request for 100 gives 4. Starting
  // exactly at the end gives 0, starting past it -1. An item that claims more than the file holds
  // is no error in itself: 8 + 9990 lies past the 36-byte file, so 0 bytes come back. Ranges that
  // don't fit a signed 32-bit number are refused, such as 0x7FFFFFF0 + 0x20 = 0x80000010.
  const ReadCase cases[] = {
      {"start", 8, 10, 0, 4, 4, "0123"},
      {"middle", 8, 10, 3, 4, 4, "3456"},
      {"clipped at the item's end", 8, 10, 6, 100, 4, "6789"},
      {"size 0", 8, 10, 2, 0, 0, ""},
      {"offset equal to the length", 8, 10, 10, 4, 0, ""},
      {"offset beyond the length", 8, 10, 11, 4, -1, ""},
      {"negative offset", 8, 10, -1, 4, -1, ""},
      {"item running past the file's end", 8, 10000, 9990, 100, 0, ""},
      {"item beyond the file", 100000, 10, 0, 10, 0, ""},
      {"offset plus length beyond 2^31 - 1", 0x7FFFFFF0u, 0x20, 0, 4, -1, ""},
      {"offset of 2^31", 0x80000000u, 4, 0, 4, -1, ""},
      {"length of 2^31", 8, 0x80000000u, 0, 4, -1, ""},
  };
  ScratchDir dir;
  for (const ReadCase& c : cases) {
    // The range goes into the index unchecked, and the archive must still open: a bad item range
    // is reported by upk_read, not by upk_open.
    const Bytes index = IndexBytes({{c.data_offset, c.data_length, 0644, Bytes("i\0", 2)}});
    // The index offset is fixed at 18, the 8 header bytes plus the 10 of data, whatever range the
    // entry claims.
    const std::string path = dir.Write(
        "a.upk", "UPK1" + BE32(18) + data + BE32(static_cast<uint32_t>(index.size())) + index);
    UpkArchive* archive = upk_open(path.c_str());
    ASSERT_NE(archive, nullptr) << c.label;
    UpkItem* item = upk_find_item(archive, "i");
    // Larger than the biggest size asked for, 100, so that even an unclipped read stays inside the
    // buffer.
    char buffer[128] = {};
    const int result = upk_read(archive, item, c.offset, buffer, c.size);
    EXPECT_EQ(result, c.result) << c.label;
    if (result > 0) {
      EXPECT_EQ(Bytes(buffer, static_cast<size_t>(result)), c.bytes) << c.label;
    }
    upk_close(archive);
  }
}

}  // namespace
