// The archive writer, read back through the updater's reader.

#include "upk_writer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "archive_reader.h"
#include "status.h"
#include "test_files.h"

namespace {

// What counts is a whole path component equal to "..", wherever it stands; two dots inside a
// longer component, as in "a..b" or "..a/b", are accepted. A leading slash and an empty name are
// refused as well.
TEST(upk_writer, SafeItemNames) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"a", true},           {"dir/file.txt", true}, {"a..b", true},       {"..a/b", true},
      {"a/b..", true},       {".hidden", true},      {"", false},          {"/etc/passwd", false},
      {"..", false},         {"../a", false},        {"a/..", false},      {"a/../b", false},
      {"a/b/../../..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UpkIsSafeItemName(c.name), c.safe) << c.name;
  // The explicit length keeps the NUL and the "b" after it; without it the string would be just
  // "a", which is accepted.
  EXPECT_FALSE(UpkIsSafeItemName(std::string("a\0b", 3))) << "embedded NUL";
}

// Checks a round trip: each source file goes through UpkWriteArchive and must come back unchanged
// through ArchiveReader. The entries include an empty file and one of 300000 bytes that hardly
// compress.
TEST(upk_writer, WrittenItemsReadBackWithModesAndOrder) {
  ScratchDir dir;
  const Bytes big = NoisyBytes(300000, 5);
  const std::vector<UpkWriterEntry> entries = {
      {"update.manifest", dir.Write("m", "add \"bin/app\"\n"), 0644},
      {"bin/app", dir.Write("app", big), 0755},
      {"empty", dir.Write("e", ""), 0600},
  };
  const std::string path = dir.File("out.upk");
  std::string error;
  ASSERT_EQ(UpkWriteArchive(path, entries, &error), kStatusOk) << error;
  const Bytes archive = testsupport::ReadFile(path);
  EXPECT_EQ(archive.substr(0, 4), "UPK1");
  struct stat info;
  EXPECT_NE(stat((path + ".part").c_str(), &info), 0) << "no .part file is left";

  ArchiveReader reader;
  ASSERT_EQ(reader.Open(path.c_str()), kStatusOk);
  // Item data starts after the 8-byte header, so 0 is below the first offset.
  int previous_offset = 0;
  for (const UpkWriterEntry& entry : entries) {
    const UpkItem* item = upk_find_item(reader.Handle(), entry.name.c_str());
    ASSERT_NE(item, nullptr) << entry.name;
    EXPECT_EQ(item->mode_flags, entry.mode) << entry.name;
    EXPECT_GT(item->data_offset, previous_offset) << entry.name << ": data in entry order";
    previous_offset = item->data_offset;
    const std::string out = dir.File("extracted");
    // Clears the previous entry's output, so that the comparison below can't pass on a stale file.
    remove(out.c_str());
    ASSERT_EQ(reader.ExtractFile(entry.name.c_str(), out.c_str()), kStatusOk) << entry.name;
    EXPECT_EQ(testsupport::ReadFile(out), testsupport::ReadFile(entry.source_path)) << entry.name;
  }
}

// A refusal has to leave the disk as it was: the file already at the target path keeps its
// contents and no .part file stays behind. The missing source is the second entry, so the failure
// comes after a good first one.
TEST(upk_writer, RefusedEntriesWriteNothing) {
  ScratchDir dir;
  const std::string source = dir.Write("s", "data");
  const struct {
    const char* label;
    std::vector<UpkWriterEntry> entries;
    int status;
  } cases[] = {
      {"no entries", {}, kStatusSyntax},
      {"absolute name", {{"/abs", source, 0644}}, kStatusSyntax},
      {"name with ..", {{"a/../../b", source, 0644}}, kStatusSyntax},
      {"empty name", {{"", source, 0644}}, kStatusSyntax},
      {"duplicate name", {{"a", source, 0644}, {"a", source, 0644}}, kStatusSyntax},
      {"missing source", {{"a", source, 0644}, {"b", dir.File("absent"), 0644}}, kStatusRead},
      {"source is a directory", {{"a", dir.path(), 0644}}, kStatusRead},
  };
  const std::string path = dir.Write("keep.upk", "an earlier archive");
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(UpkWriteArchive(path, c.entries, &error), c.status) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
    // The message has to fit on one line, and it is required for each refused case.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.label;
    EXPECT_EQ(testsupport::ReadFile(path), "an earlier archive") << c.label << ": earlier archive kept";
    struct stat info;
    EXPECT_NE(stat((path + ".part").c_str(), &info), 0) << c.label << ": .part removed";
  }
  std::string error;
  // The source is good here and the target's folder doesn't exist, so the failure must be reported
  // as a write error, not a read error.
  EXPECT_EQ(UpkWriteArchive(dir.File("no/such/dir/a.upk"), {{"a", source, 0644}}, &error), kStatusWrite);
}

}  // namespace
