// Round trips of the patch maker through the updater's own patch reader and
// applier, on a table of old/new pairs.

#include "patch_maker.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "binary_like.h"
#include "patch_rewrite.h"
#include "status.h"
#include "ups.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Inserted(Bytes bytes, size_t at, const Bytes& what) {
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), what.begin(), what.end());
  return bytes;
}

Bytes Erased(Bytes bytes, size_t at, size_t count) {
  bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(at),
              bytes.begin() + static_cast<ptrdiff_t>(at + count));
  return bytes;
}

// Every 4096th byte changed, like relocated pointers.
Bytes Sprinkled(Bytes bytes) {
  for (size_t i = 100; i < bytes.size(); i += 4096) bytes[i] ^= 0x5a;
  return bytes;
}

// An in-memory file holding `bytes`, positioned at its start.
int MemoryFile(const Bytes& bytes) {
  const int fd = memfd_create("patch", 0);
  if (fd < 0) return -1;
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Applies `patch` to `old_bytes` with the updater's code; the status of the
// first step that fails, else kStatusOk with the result in `*out`.
int Apply(const Bytes& patch, const Bytes& old_bytes, Bytes* out) {
  const int patch_fd = MemoryFile(patch);
  const int out_fd = memfd_create("out", 0);
  UPSPatchHeader header;
  int status = UPS_ReadHeader(patch_fd, &header);
  if (status == kStatusOk && (header.source_size != old_bytes.size() ||
                              header.source_crc32 != UPS_Crc32(old_bytes.data(), old_bytes.size()))) {
    status = kStatusChecksum;
  }
  if (status == kStatusOk) status = UPS_ApplyPatch(&header, patch_fd, old_bytes.data(), out_fd);
  if (status == kStatusOk) {
    const off_t size = lseek(out_fd, 0, SEEK_END);
    out->resize(static_cast<size_t>(size));
    if (size > 0 && pread(out_fd, out->data(), out->size(), 0) != size) status = kStatusRead;
  }
  close(patch_fd);
  close(out_fd);
  return status;
}

struct PatchCase {
  const char* name;
  std::function<Bytes()> old_bytes;
  std::function<Bytes(const Bytes&)> new_bytes;  // from the old bytes
  size_t max_extra;  // bound on the extra block: the literal bytes that had to be shipped
};

const Bytes& Image() {
  static const Bytes image = MakeBinaryLike(7, 256 * 1024, {});
  return image;
}

const PatchCase kCases[] = {
    {"empty old and new", [] { return Bytes(); }, [](const Bytes&) { return Bytes(); }, 0},
    {"empty old", [] { return Bytes(); }, [](const Bytes&) { return MakeRandomBytes(1, 5000); }, 5000},
    {"empty new", [] { return MakeRandomBytes(2, 5000); }, [](const Bytes&) { return Bytes(); }, 0},
    {"one byte each", [] { return Text("a"); }, [](const Bytes&) { return Text("b"); }, 1},
    {"identical random", [] { return MakeRandomBytes(3, 70000); }, [](const Bytes& o) { return o; }, 0},
    {"unrelated random", [] { return MakeRandomBytes(4, 30000); },
     [](const Bytes&) { return MakeRandomBytes(5, 40000); }, 40000},
    {"text with a prefix", [] { return Text(std::string(3000, 'x') + "tail of the text"); },
     [](const Bytes& o) { return Inserted(o, 0, Text("new first line\n")); }, 64},
    {"insertion in binary", [] { return Image(); },
     [](const Bytes& o) { return Inserted(o, o.size() / 2, Text("ABC")); }, 64},
    {"deletion in binary", [] { return Image(); }, [](const Bytes& o) { return Erased(o, 1000, 17); }, 64},
    {"sprinkled changes", [] { return Image(); }, [](const Bytes& o) { return Sprinkled(o); }, 64},
    {"appended tail", [] { return Image(); },
     [](const Bytes& o) { return Inserted(o, o.size(), MakeRandomBytes(6, 999)); }, 999 + 64},
    {"cut tail", [] { return Image(); }, [](const Bytes& o) { return Erased(o, o.size() - 5000, 5000); }, 64},
    {"relinked release", [] { return Image(); },
     [](const Bytes&) { return MakeBinaryLike(7, 256 * 1024, MakeScatteredEdits(8, 12)); }, 12 * 3 * 400},
    {"long runs of zeros", [] { return Bytes(20000, 0); },
     [](const Bytes& o) { return Inserted(o, 10000, Text("x")); }, 64},
};

// Every 97th byte changed in place, as relabelling changes reference fields.
Bytes Relabelled(Bytes bytes, unsigned char mark) {
  for (size_t i = 5; i < bytes.size(); i += 97) bytes[i] ^= mark;
  return bytes;
}

// A patch whose blocks are written again for both files changed in place
// keeps its runs and turns the changed old file into the changed new one.
void ExpectRewrittenPatchFitsChangedFiles(const Bytes& patch, const Bytes& old_bytes,
                                          const Bytes& new_bytes) {
  const Bytes old_changed = Relabelled(old_bytes, 0x21);
  const Bytes new_changed = Relabelled(new_bytes, 0x5c);
  Bytes rewritten = patch;
  ASSERT_TRUE(RewritePatchBlocks(old_changed.data(), old_changed.size(), new_changed.data(),
                                 new_changed.size(), &rewritten));
  ASSERT_EQ(patch.size(), rewritten.size());
  UPSPatchHeader header;
  UPS_DecodeHeader(patch.data(), &header);
  const auto control_end = static_cast<ptrdiff_t>(kUPSHeaderSize + header.control_size);
  EXPECT_TRUE(std::equal(patch.begin(), patch.begin() + control_end, rewritten.begin()))
      << "header or runs changed";
  // The header names the old file's checksum: that of the changed one now.
  header.source_crc32 = UPS_Crc32(old_changed.data(), old_changed.size());
  UPS_EncodeHeader(&header, rewritten.data());
  Bytes out;
  ASSERT_EQ(kStatusOk, Apply(rewritten, old_changed, &out));
  EXPECT_TRUE(out == new_changed) << "rewritten patch's output differs from the changed new file";
}

TEST(updiff_patch_maker, RoundTripsThroughTheUpdatersApplier) {
  for (const PatchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes old_bytes = c.old_bytes();
    const Bytes new_bytes = c.new_bytes(old_bytes);
    Bytes patch;
    ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                   new_bytes.size(), &patch));
    ASSERT_GE(patch.size(), kUPSHeaderSize);
    UPSPatchHeader header;
    UPS_DecodeHeader(patch.data(), &header);
    EXPECT_EQ(0, memcmp(header.magic, "UPDIFF10", 8));
    EXPECT_EQ(old_bytes.size(), header.source_size);
    EXPECT_EQ(new_bytes.size(), header.dest_size);
    EXPECT_EQ(0u, header.control_size % kUPSControlTripleSize);
    EXPECT_LE(header.extra_size, c.max_extra);
    Bytes out;
    ASSERT_EQ(kStatusOk, Apply(patch, old_bytes, &out));
    EXPECT_TRUE(out == new_bytes) << "patched output differs from the new file";
    ExpectRewrittenPatchFitsChangedFiles(patch, old_bytes, new_bytes);
  }
}

// Where the files agree the diff block must be zero, so that compression
// takes it to almost nothing.
TEST(updiff_patch_maker, SmallShiftGivesAZeroDiffBlock) {
  const Bytes& old_bytes = Image();
  const Bytes new_bytes = Inserted(old_bytes, 12345, Text("inserted"));
  Bytes patch;
  ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                 new_bytes.size(), &patch));
  UPSPatchHeader header;
  UPS_DecodeHeader(patch.data(), &header);
  const unsigned char* diff = patch.data() + kUPSHeaderSize + header.control_size;
  size_t nonzero = 0;
  for (uint32_t i = 0; i < header.diff_size; i++) nonzero += diff[i] != 0;
  EXPECT_GE(header.diff_size, old_bytes.size() - 64);
  EXPECT_LE(nonzero, 64u);
}

TEST(updiff_patch_maker, SameInputGivesTheSamePatch) {
  const Bytes& old_bytes = Image();
  const Bytes new_bytes = Sprinkled(Erased(old_bytes, 400, 3));
  Bytes first;
  Bytes second;
  ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                 new_bytes.size(), &first));
  ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                 new_bytes.size(), &second));
  EXPECT_TRUE(first == second);
}

// The new file is matched in ranges on several threads, joined at the range
// edges: the patch is byte for byte the one of a single thread.
TEST(updiff_patch_maker, AnyNumberOfThreadsGivesTheSamePatch) {
  std::vector<std::pair<Bytes, Bytes>> pairs;
  for (const PatchCase& c : kCases) {
    Bytes old_bytes = c.old_bytes();
    Bytes new_bytes = c.new_bytes(old_bytes);
    pairs.emplace_back(std::move(old_bytes), std::move(new_bytes));
  }
  pairs.emplace_back(MakeBinaryLike(31, 512 * 1024, {}),
                     MakeBinaryLike(31, 512 * 1024, MakeScatteredEdits(32, 24)));
  // On 8 threads the walk across a range edge meets that range's walk but,
  // from its own run start, makes a different first run, and must go on
  // from there rather than take the range's runs.
  pairs.emplace_back(MakeBinaryLike(283, 256 * 1024, {}),
                     MakeBinaryLike(283, 256 * 1024, MakeScatteredEdits(1283, 24)));
  pairs.emplace_back(Image(), Image());
  pairs.emplace_back(MakeRandomBytes(5, 300000), MakeRandomBytes(6, 300000));
  // Past a megabyte the suffix array is built on the threads too.
  pairs.emplace_back(MakeBinaryLike(33, (1 << 20) + 4096, {}),
                     MakeBinaryLike(33, (1 << 20) + 4096, MakeScatteredEdits(34, 8)));
  for (const auto& [old_bytes, new_bytes] : pairs) {
    Bytes one;
    ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                   new_bytes.size(), 1, &one));
    // The pair past a megabyte on one count, to keep the sanitized run short.
    const std::vector<int> counts =
        new_bytes.size() > (1 << 20) ? std::vector<int>{3} : std::vector<int>{2, 3, 8};
    for (const int threads : counts) {
      Bytes many;
      ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                     new_bytes.size(), threads, &many));
      EXPECT_TRUE(many == one) << new_bytes.size() << " bytes on " << threads << " threads";
    }
  }
}

// Size of `bytes` after bzip2 -9 as one stream, the way an update archive
// stores a patch item; 0 if compression fails.
size_t Bzip2Size(const Bytes& bytes) {
  std::vector<char> out(bytes.size() + bytes.size() / 100 + 600);
  unsigned int out_size = static_cast<unsigned int>(out.size());
  std::vector<char> in(bytes.begin(), bytes.end());
  if (BZ2_bzBuffToBuffCompress(out.data(), &out_size, in.data(), static_cast<unsigned int>(in.size()),
                               9, 0, 0) != BZ_OK) {
    return 0;
  }
  return out_size;
}

// The compressed patch between two generated releases (fixed seeds, scattered
// insertions and relinked addresses) stays at the size the matcher reaches
// today: 55397 bytes, where the earlier margins (8 plus one per four bits of
// the jump, extensions down to half agreeing) gave 55592 and a flat margin
// 55615. The bound leaves no room for a return to those rules.
TEST(updiff_patch_maker, CompressedPatchOfAGeneratedReleaseStaysSmall) {
  const Bytes old_bytes = MakeBinaryLike(31, 512 * 1024, {});
  const Bytes new_bytes = MakeBinaryLike(31, 512 * 1024, MakeScatteredEdits(32, 24));
  Bytes patch;
  ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                 new_bytes.size(), &patch));
  const size_t compressed = Bzip2Size(patch);
  ASSERT_GT(compressed, 0u);
  EXPECT_LE(compressed, 55400u);
  Bytes out;
  ASSERT_EQ(kStatusOk, Apply(patch, old_bytes, &out));
  EXPECT_TRUE(out == new_bytes) << "patched output differs from the new file";
}

// Sizes the format's 32-bit fields cannot carry are refused before any byte
// is looked at (the pointer is never read).
TEST(updiff_patch_maker, RefusesFilesOf2GiBOrMore) {
  static const unsigned char kByte = 0;
  struct {
    const char* name;
    size_t old_size;
    size_t new_size;
  } const kTooLarge[] = {
      {"old of 2 GiB", size_t{1} << 31, 1},
      {"new of 2 GiB", 1, size_t{1} << 31},
      {"old of 4 GiB", size_t{1} << 32, 1},
  };
  for (const auto& c : kTooLarge) {
    SCOPED_TRACE(c.name);
    Bytes patch = {1, 2, 3};
    EXPECT_EQ(kStatusBadData, MakePatch(&kByte, c.old_size, &kByte, c.new_size, &patch));
    EXPECT_TRUE(patch.empty());
  }
}

// A patch that does not fit the files is left as it was.
TEST(updiff_patch_maker, RewriteRefusesAPatchThatDoesNotFitTheFiles) {
  const Bytes& old_bytes = Image();
  const Bytes new_bytes = Inserted(old_bytes, 777, Text("inserted"));
  Bytes patch;
  ASSERT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                 new_bytes.size(), &patch));
  struct {
    const char* name;
    size_t old_size;
    size_t new_size;
    size_t patch_size;
  } const kMisfits[] = {
      {"old file shorter", old_bytes.size() - 1, new_bytes.size(), patch.size()},
      {"new file shorter", old_bytes.size(), new_bytes.size() - 1, patch.size()},
      {"patch cut short", old_bytes.size(), new_bytes.size(), patch.size() - 1},
      {"header cut short", old_bytes.size(), new_bytes.size(), kUPSHeaderSize - 1},
  };
  for (const auto& c : kMisfits) {
    SCOPED_TRACE(c.name);
    Bytes cut(patch.begin(), patch.begin() + static_cast<ptrdiff_t>(c.patch_size));
    const Bytes before = cut;
    EXPECT_FALSE(RewritePatchBlocks(old_bytes.data(), c.old_size, new_bytes.data(), c.new_size, &cut));
    EXPECT_TRUE(cut == before);
  }
  // A run whose seek leaves the old file.
  UPSPatchHeader header;
  UPS_DecodeHeader(patch.data(), &header);
  ASSERT_GE(header.control_size, 12u);
  Bytes bad = patch;
  for (size_t k = 0; k < 4; k++) bad[kUPSHeaderSize + 8 + k] = 0x7f;
  const Bytes before = bad;
  EXPECT_FALSE(RewritePatchBlocks(old_bytes.data(), old_bytes.size(), new_bytes.data(), new_bytes.size(), &bad));
  EXPECT_TRUE(bad == before);
}

}  // namespace
