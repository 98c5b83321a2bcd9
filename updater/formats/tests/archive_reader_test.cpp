// Decompressing items of an update archive into files and streams.

#include "archive_reader.h"

#include <sys/stat.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "status.h"
#include "test_files.h"

namespace {

// Keeps the file-creation mask fixed while a test runs.
class ScopedUmask {
 public:
  // umask() returns the mask it replaces, so one call both sets the new mask and saves the old
  // one. The mask belongs to the whole process, hence the restore in the destructor.
  explicit ScopedUmask(mode_t mask) : mOld(umask(mask)) {}
  ~ScopedUmask() { umask(mOld); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t mOld;
};

int PermissionsOf(const std::string& path) { return testsupport::ModeOf(path); }
using testsupport::Exists;

// What an extraction leaves in its file.
enum Written {
  kExactly,   // exactly the case's output
  kPrefix,    // a prefix of the case's output
  kAnything,  // undefined: damage is found only at the end of a block
};

// One row of the table below. `written` says how the extracted file is compared with `output`;
// with kAnything `output` is not looked at and only the status counts.
struct ExtractCase {
  const char* label;
  Bytes archive;
  const char* item;
  int status;
  Bytes output;
  Written written;
};

// Each row's archive is extracted through a new reader, and both the status and the bytes left in
// the file are checked, since a failing extraction may still have written part of the item.
TEST(updater_formats_extract, StatusAndOutputPerItemShape) {
  const Bytes text = "hello, update\n";
  const Bytes noisy = NoisyBytes(50000, 7);          // several 1024-byte reads
  const Bytes blocks = NoisyBytes(350000, 11);       // four bzip2 blocks at level 1
  const Bytes text_z = Compress(text);
  const Bytes blocks_z = Compress(blocks, 1);
  Bytes flipped = Compress(noisy);
  // XOR with a nonzero value changes the byte whatever it was, and the middle of the stream lies
  // in compressed data, not in the header.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
  const Bytes noisy_z = Compress(noisy);
  // Index before the data, and the file cut after `kept` bytes of the data.
  auto index_first = [](const Bytes& z, size_t kept) {
    // The data's offset depends on the size of the index that has to contain it. A probe with
    // zeros for offset and length gives that size, which relies on an entry taking the same room
    // whatever its numbers are.
    const Bytes probe = IndexBytes({{0, 0, 0644, Bytes("i\0", 2)}});
    // 8 bytes for the magic and the index offset, 4 for the index length, then the index itself.
    const uint32_t data_offset = 8 + 4 + static_cast<uint32_t>(probe.size());
    const Bytes index = IndexBytes({{data_offset, static_cast<uint32_t>(z.size()), 0644, Bytes("i\0", 2)}});
    return "UPK1" + BE32(8) + BE32(static_cast<uint32_t>(index.size())) + index + z.substr(0, kept);
  };
  // Places a good stream at offset 8 but lets the index claim any offset and length for it, so
  // that only the claimed range is wrong.
  auto raw = [&](uint32_t offset, uint32_t length) {
    const Bytes index = IndexBytes({{offset, length, 0644, Bytes("i\0", 2)}});
    return "UPK1" + BE32(8 + static_cast<uint32_t>(text_z.size())) + text_z +
           BE32(static_cast<uint32_t>(index.size())) + index;
  };

  // Two kinds of shortage are kept apart: an item whose own length ends before its stream does is
  // bad data, while a file that ends before the item's length is reached is a read error. A length
  // running 5000 bytes past the file still succeeds, because the stream is complete before the
  // missing bytes matter. In the wrapping row 0x7FFFFF00 + 0x200 is 0x80000100, just beyond a
  // signed 32-bit number.
  const ExtractCase cases[] = {
      {"small text", BuildArchive({{"i", text_z}}), "i", kStatusOk, text, kExactly},
      {"many input and output buffers", BuildArchive({{"i", noisy_z}}), "i", kStatusOk, noisy, kExactly},
      {"empty file", BuildArchive({{"i", Compress("")}}), "i", kStatusOk, "", kExactly},
      {"second of three items", BuildArchive({{"a", Compress("A")}, {"i", text_z}, {"c", Compress("C")}}),
       "i", kStatusOk, text, kExactly},
      {"first of two duplicates", BuildArchive({{"i", text_z}, {"i", Compress("later")}}), "i",
       kStatusOk, text, kExactly},
      {"bytes after the stream are ignored", BuildArchive({{"i", text_z + "trailing junk"}}), "i",
       kStatusOk, text, kExactly},
      {"a second stream is ignored", BuildArchive({{"i", text_z + Compress("more")}}), "i", kStatusOk,
       text, kExactly},
      {"missing item", BuildArchive({{"a", text_z}}), "i", kStatusRead, "", kExactly},
      {"name differs in case", BuildArchive({{"I", text_z}}), "i", kStatusRead, "", kExactly},
      {"item of length 0", BuildArchive({{"i", ""}}), "i", kStatusBadData, "", kExactly},
      {"data beyond the end of the file", raw(100000, 50), "i", kStatusRead, "", kExactly},
      {"data running past the end of the file",
       raw(8, static_cast<uint32_t>(text_z.size()) + 5000), "i", kStatusOk, text, kExactly},
      {"offset plus length wrapping 31 bits", raw(0x7FFFFF00u, 0x200), "i", kStatusRead, "", kExactly},
      {"offset of 2^31", raw(0x80000000u, 16), "i", kStatusRead, "", kExactly},
      {"length of 2^31", raw(8, 0x80000000u), "i", kStatusRead, "", kExactly},
      {"length of 2^32 - 1", raw(8, 0xFFFFFFFFu), "i", kStatusRead, "", kExactly},
      {"not a bzip2 stream", BuildArchive({{"i", "this is not compressed"}}), "i", kStatusBadData, "",
       kExactly},
      {"corrupted stream", BuildArchive({{"i", flipped}}), "i", kStatusBadData, "", kAnything},
      {"stream cut short", BuildArchive({{"i", text_z.substr(0, text_z.size() - 6)}}), "i",
       kStatusBadData, text, kPrefix},
      {"stream cut in its last block", BuildArchive({{"i", blocks_z.substr(0, blocks_z.size() * 9 / 10)}}),
       "i", kStatusBadData, blocks, kPrefix},
      {"file ends inside the item's data", index_first(noisy_z, noisy_z.size() / 3), "i", kStatusRead,
       noisy, kPrefix},
      {"file ends inside the first read", index_first(text_z, text_z.size() - 3), "i", kStatusRead, text,
       kPrefix},
  };
  ScratchDir dir;
  for (const ExtractCase& c : cases) {
    const std::string archive = dir.Write("a.upk", c.archive);
    const std::string out = dir.File("out");
    // Without this, output of the previous row could be taken for output of this one.
    remove(out.c_str());
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(archive.c_str()), kStatusOk) << c.label;
    EXPECT_EQ(reader.ExtractFile(c.item, out.c_str()), c.status) << c.label;
    const Bytes written = testsupport::ReadFile(out);
    if (c.written == kExactly) {
      EXPECT_EQ(written, c.output) << c.label;
    } else if (c.written == kPrefix) {
      // Comparing against all of `written` also fails when the file is longer than the expected
      // output; an empty file passes as a prefix.
      EXPECT_EQ(c.output.compare(0, written.size(), written), 0) << c.label << ": not a prefix";
    }
  }
}

// The prefix rows above would accept an empty file; here a lower bound on the size is required
// too.
TEST(updater_formats_extract, CutMultiBlockStreamKeepsTheDecodedBlocks) {
  const Bytes blocks = NoisyBytes(350000, 11);
  const Bytes z = Compress(blocks, 1);
  ScratchDir dir;
  // At level 1 a block holds about 100000 bytes, so 350000 make three full blocks and a short one.
  // Nine tenths of evenly compressed data is about 315000 bytes in, inside the fourth block; the
  // bound of 200000 below leaves slack.
  const std::string archive = dir.Write("a.upk", BuildArchive({{"i", z.substr(0, z.size() * 9 / 10)}}));
  ArchiveReader reader;
  ASSERT_EQ(reader.Open(archive.c_str()), kStatusOk);
  EXPECT_EQ(reader.ExtractFile("i", dir.File("out").c_str()), kStatusBadData);
  const Bytes written = testsupport::ReadFile(dir.File("out"));
  EXPECT_GE(written.size(), 200000u) << "the whole blocks before the cut are written";
  EXPECT_LT(written.size(), blocks.size());
  EXPECT_EQ(blocks.compare(0, written.size(), written), 0);
}

TEST(updater_formats_extract, FilesGetTheItemsPermissionBits) {
  // The expected modes depend on the mask: 0777 without 022 is 0755.
  ScopedUmask mask(022);
  const struct {
    uint32_t flags;
    mode_t expected;
  } cases[] = {{0x1ED, 0755}, {0644, 0644}, {0600, 0600}, {0777, 0755}, {0x7FFF01A4, 0644}};
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string archive = dir.Write("a.upk", BuildArchive({{"i", Compress("x"), c.flags}}));
    const std::string out = dir.File("out");
    // The bits are applied to a file that is created; one left by the previous row would keep its
    // own.
    remove(out.c_str());
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(archive.c_str()), kStatusOk);
    ASSERT_EQ(reader.ExtractFile("i", out.c_str()), kStatusOk) << std::oct << c.flags;
    EXPECT_EQ(PermissionsOf(out), c.expected) << std::oct << c.flags;
  }
}

TEST(updater_formats_extract, ExistingFileIsTruncatedAndKeepsItsBits) {
  ScopedUmask mask(022);
  ScratchDir dir;
  // Much longer than "new", so a file that was not truncated would show its old tail. The mode
  // 0600 likewise differs from the item's 0755.
  const std::string out = dir.Write("out", Bytes(5000, 'o'));
  ASSERT_EQ(chmod(out.c_str(), 0600), 0);
  const std::string archive = dir.Write("a.upk", BuildArchive({{"i", Compress("new"), 0755}}));
  ArchiveReader reader;
  ASSERT_EQ(reader.Open(archive.c_str()), kStatusOk);
  ASSERT_EQ(reader.ExtractFile("i", out.c_str()), kStatusOk);
  EXPECT_EQ(testsupport::ReadFile(out), "new");
  EXPECT_EQ(PermissionsOf(out), 0600u);
}

TEST(updater_formats_extract, UnwritableDestinationGivesWriteError) {
  ScratchDir dir;
  // The user nobody must be able to pass through the scratch directory; otherwise the failure
  // would come from here and not from `locked`.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string locked = dir.File("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  const std::string archive = dir.Write("a.upk", BuildArchive({{"i", Compress("data")}}));
  ArchiveReader reader;
  ASSERT_EQ(reader.Open(archive.c_str()), kStatusOk);
  // Root may write despite the permission bits, so these attempts run as nobody.
  auto extractAsNobody = [&reader](const std::string& path) {
    return testsupport::RunAsNobody([&] { return reader.ExtractFile("i", path.c_str()); });
  };

  // The archive is already open; only the destination's permissions matter.
  EXPECT_EQ(extractAsNobody(locked + "/out"), kStatusWrite) << "read-only directory";
  EXPECT_FALSE(Exists(locked + "/out"));
  const std::string readonly_file = dir.Write("readonly", "old");
  ASSERT_EQ(chmod(readonly_file.c_str(), 0444), 0);
  EXPECT_EQ(extractAsNobody(readonly_file), kStatusWrite) << "read-only file";
  EXPECT_EQ(testsupport::ReadFile(readonly_file), "old");
  // These two fail for every user, root included, so no change of user is needed.
  EXPECT_EQ(reader.ExtractFile("i", dir.File("no/such/dir").c_str()), kStatusWrite) << "missing directory";
  EXPECT_EQ(reader.ExtractFile("i", dir.path().c_str()), kStatusWrite) << "a directory";
}

TEST(updater_formats_extract, FailedWritesGiveWriteError) {
  ScratchDir dir;
  const std::string archive = dir.Write("a.upk", BuildArchive({{"small", Compress("tiny")},
                                                                {"big", Compress(NoisyBytes(20000, 3))}}));
  ArchiveReader reader;
  ASSERT_EQ(reader.Open(archive.c_str()), kStatusOk);
  // The 4 bytes of "small" fit in a stdio buffer and 20000 normally do not, so the two items meet
  // the error at different moments: at the flush, and while writing.
  for (const char* item : {"small", "big"}) {
    // Through a stream of the caller: small outputs fail only when flushed.
    FILE* full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // The error is expected before fclose(), so the extraction has to flush the caller's stream
    // itself.
    EXPECT_EQ(reader.ExtractFileToStream(item, full), kStatusWrite) << item;
    fclose(full);
    // Through a file the reader creates itself.
    EXPECT_EQ(reader.ExtractFile(item, "/dev/full"), kStatusWrite) << item;
  }
}

TEST(updater_formats_extract, StreamExtractionWritesIntoTheCallersStream) {
  ScratchDir dir;
  const std::string archive = dir.Write("a.upk", BuildArchive({{"m", Compress("line 1\nline 2\n")}}));
  ArchiveReader reader;
  ASSERT_EQ(reader.Open(archive.c_str()), kStatusOk);
  FILE* stream = fopen(dir.File("out").c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  fputs("before\n", stream);
  EXPECT_EQ(reader.ExtractFileToStream("m", stream), kStatusOk);
  // A missing item must add nothing to the stream, and the stream must stay usable and open: the
  // test closes it.
  EXPECT_EQ(reader.ExtractFileToStream("absent", stream), kStatusRead);
  fclose(stream);
  EXPECT_EQ(testsupport::ReadFile(dir.File("out")), "before\nline 1\nline 2\n");
}

TEST(updater_formats_archive_reader, OpenAndCloseStates) {
  ScratchDir dir;
  const std::string first = dir.Write("1.upk", BuildArchive({{"one", Compress("1")}}));
  const std::string second = dir.Write("2.upk", BuildArchive({{"two", Compress("2")}}));
  ArchiveReader reader;
  EXPECT_EQ(reader.ExtractFile("one", dir.File("out").c_str()), kStatusRead) << "nothing open";
  EXPECT_EQ(reader.Open(dir.File("absent.upk").c_str()), kStatusRead);
  // Only the magic, with no index offset after it, counts as a read error and not as bad data.
  EXPECT_EQ(reader.Open(dir.Write("bad.upk", "UPK1").c_str()), kStatusRead);
  // A failed Open must not leave a handle behind.
  EXPECT_EQ(reader.Handle(), nullptr);
  ASSERT_EQ(reader.Open(first.c_str()), kStatusOk);
  ASSERT_EQ(reader.Open(second.c_str()), kStatusOk) << "reopening closes the first archive";
  // "one" exists only in the first archive, so finding it would mean that archive was still in
  // use.
  EXPECT_EQ(reader.ExtractFile("one", dir.File("out").c_str()), kStatusRead);
  EXPECT_EQ(reader.ExtractFile("two", dir.File("out").c_str()), kStatusOk);
  reader.Close();
  // Closing a reader that is already closed must be harmless.
  reader.Close();
  EXPECT_EQ(reader.Handle(), nullptr);
  EXPECT_EQ(reader.ExtractFile("two", dir.File("out").c_str()), kStatusRead);
}

}  // namespace
