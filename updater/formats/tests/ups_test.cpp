// The binary patch format: checksum, header check and applying.

#include "ups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "crc32_bzip2.h"
#include "status.h"
#include "test_files.h"

namespace {

// The explicit length keeps NUL bytes, which the encoded numbers are full of.
Bytes AsBytes(const unsigned char* data, size_t size) {
  return Bytes(reinterpret_cast<const char*>(data), size);
}

// One control step: add diff_count diff bytes to as many source bytes, copy extra_count extra
// bytes, then move the source position by source_seek, counted from where the diff run ended.
struct Triple {
  uint32_t diff_count;
  uint32_t extra_count;
  int32_t source_seek;
};

// Counts and seeks are encoded as given, without checking them against any block, so impossible
// triples can be written too. EncodesBigEndianFieldsInOrder pins down the byte layout that this
// relies on.
Bytes ControlBytes(const std::vector<Triple>& triples) {
  Bytes out;
  for (const Triple& t : triples) {
    unsigned char bytes[kUPSControlTripleSize];
    UPS_EncodeControl(t.diff_count, t.extra_count, t.source_seek, bytes);
    out += AsBytes(bytes, sizeof bytes);
  }
  return out;
}

// A header whose patched file is as large as the larger block unless `dest`
// says otherwise.
UPSPatchHeader HeaderFor(const Bytes& source, size_t control, size_t diff, size_t extra,
                         int64_t dest = -1) {
  UPSPatchHeader header;
  memcpy(header.magic, kUPSMagic, sizeof header.magic);
  header.source_size = static_cast<uint32_t>(source.size());
  header.source_crc32 = UPS_Crc32(reinterpret_cast<const unsigned char*>(source.data()), source.size());
  // The larger block is the smallest patched size that the header check accepts. It need not be
  // the real output size: "A into B" below has blocks of 14 and 5 bytes, so this field says 14,
  // while applying it yields 19 bytes and is expected to succeed.
  header.dest_size = static_cast<uint32_t>(dest >= 0 ? static_cast<size_t>(dest) : std::max(diff, extra));
  header.control_size = static_cast<uint32_t>(control);
  header.diff_size = static_cast<uint32_t>(diff);
  header.extra_size = static_cast<uint32_t>(extra);
  return header;
}

Bytes HeaderBytes(const UPSPatchHeader& header) {
  unsigned char bytes[kUPSHeaderSize];
  UPS_EncodeHeader(&header, bytes);
  return AsBytes(bytes, sizeof bytes);
}

// A whole patch file from its three blocks.
Bytes PatchBytes(const Bytes& source, const std::vector<Triple>& triples, const Bytes& diff,
                 const Bytes& extra) {
  const Bytes control = ControlBytes(triples);
  // The header sizes come from the blocks themselves, so the file length matches the header even
  // when the triples ask for more than the blocks hold. Such a patch passes UPS_ReadHeader and
  // fails only while it is applied.
  return HeaderBytes(HeaderFor(source, control.size(), diff.size(), extra.size())) + control + diff + extra;
}

// Diff bytes that turn `source` at `at` into `target`.
Bytes DiffOf(const Bytes& target, const Bytes& source, size_t at) {
  Bytes diff(target.size(), '\0');
  // The difference is taken modulo 256: 'T' - 't' is -32, stored as 0xE0, and 0x74 + 0xE0 wraps
  // back to 0x54, 'T'. The source must hold target.size() bytes from `at` on.
  for (size_t i = 0; i < target.size(); ++i) diff[i] = static_cast<char>(target[i] - source[at + i]);
  return diff;
}

TEST(updater_formats_crc32, KnownAnswers) {
  Bytes all_bytes;
  // Bytes from 128 up would give a wrong checksum if they were sign-extended on the way into the
  // computation.
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  const struct {
    const char* label;
    Bytes data;
    uint32_t crc;
  } cases[] = {
      {"no bytes", "", 0},
      {"the nine digits", "123456789", 0xFC891918u},
      {"one letter", "a", 0x19939B6Bu},
      {"sentence", "The quick brown fox jumps over the lazy dog", 0x459DEE61u},
      {"four NUL bytes", Bytes(4, '\0'), 0x38FB2284u},
      {"every byte value", all_bytes, 0xB6B5EE95u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UPS_Crc32(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size()), c.crc)
        << c.label;
  }
}

// The eight-bytes-a-step computation against the plain byte-at-a-time
// definition, over every length and alignment up to a few steps.
TEST(updater_formats_crc32, AgreesWithBytewiseDefinition) {
  const Bytes data = NoisyBytes(4096, 7);
  // Bits enter from the top: each byte is mixed into the highest eight bits and the register
  // shifts left. It starts as all ones and is complemented at the end, so no input gives
  // ~0xFFFFFFFF = 0, as in the known answers.
  auto bytewise = [](const unsigned char* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      crc ^= uint32_t{p[i]} << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // Eight offsets cover each alignment of an 8-byte load, and lengths up to 40 cover zero to five
  // whole steps with every possible tail of 0 to 7 bytes.
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length <= 40; ++length) {
      EXPECT_EQ(UPS_Crc32(bytes + offset, length), bytewise(bytes + offset, length))
          << "offset " << offset << " length " << length;
    }
  }
  EXPECT_EQ(UPS_Crc32(bytes, data.size()), bytewise(bytes, data.size()));
}

TEST(updater_formats_patch_header, EncodesBigEndianFieldsInOrder) {
  UPSPatchHeader header;
  memcpy(header.magic, kUPSMagic, sizeof header.magic);
  header.source_size = 0x01020304;
  header.source_crc32 = 0xA1B2C3D4;
  header.dest_size = 0x05060708;
  header.control_size = 0x0000000C;
  header.diff_size = 0x00000100;
  header.extra_size = 0xFFFFFFFF;
  const Bytes bytes = HeaderBytes(header);
  // The expected bytes are spelled out instead of only being decoded again, because an encoder and
  // a decoder with the same wrong field order would still agree with each other.
  EXPECT_EQ(bytes, Bytes("UPDIFF10") + BE32(0x01020304) + BE32(0xA1B2C3D4) + BE32(0x05060708) + BE32(12) +
                       BE32(0x100) + BE32(0xFFFFFFFF));
  UPSPatchHeader decoded;
  UPS_DecodeHeader(reinterpret_cast<const unsigned char*>(bytes.data()), &decoded);
  EXPECT_EQ(memcmp(&decoded, &header, sizeof header), 0);
  unsigned char triple[kUPSControlTripleSize];
  // The seek is signed but stored as its 32-bit two's complement, so -2 becomes 0xFFFFFFFE.
  UPS_EncodeControl(1, 0x10000, -2, triple);
  EXPECT_EQ(AsBytes(triple, sizeof triple), BE32(1) + BE32(0x10000) + BE32(0xFFFFFFFE));
}

struct HeaderCase {
  const char* label;
  Bytes file;
  int status;
};

TEST(updater_formats_patch_header, ChecksMagicAndSizes) {
  const Bytes source = "source";
  const Bytes good = PatchBytes(source, {{2, 1, 0}}, "dd", "e");
  // In 32 bits the two block sizes add up to 0, so header and blocks would seem to need just the
  // 32 + 12 bytes that the case supplies. The patched size is 0x80000000 as well, so the limit on
  // block sizes does not refuse it first; the sum has to be made in a wider type.
  Bytes wrapped_header = HeaderBytes(HeaderFor(source, 12, 0x80000000u, 0x80000000u));
  // A file too short for the 32-byte header is a read error; a complete header that contradicts
  // the file or itself is bad data. In the cases with control sizes 13 and 6 the file length
  // agrees with the header, leaving the multiple-of-12 rule as the reason to refuse. Each block
  // may be as large as the patched file but no larger: with a patched size of 1, a diff block of 2
  // is refused, while sizes 2, 2 and 2 pass even though the triple uses one byte of each.
  const HeaderCase cases[] = {
      {"valid", good, kStatusOk},
      {"empty control block", PatchBytes(source, {}, "", ""), kStatusOk},
      {"empty file", "", kStatusRead},
      {"31 bytes", good.substr(0, 31), kStatusRead},
      {"wrong magic", "UPDIFF11" + good.substr(8), kStatusBadData},
      {"lower-case magic", "updiff10" + good.substr(8), kStatusBadData},
      {"one byte appended", good + "x", kStatusBadData},
      {"one byte missing", good.substr(0, good.size() - 1), kStatusBadData},
      {"header only, blocks missing", good.substr(0, 32), kStatusBadData},
      {"block sizes wrapping around 32 bits", wrapped_header + ControlBytes({{0, 0, 0}}), kStatusBadData},
      {"all sizes at 2^32 - 1",
       Bytes("UPDIFF10") + BE32(0) + BE32(0) + BE32(0) + BE32(0xFFFFFFFF) + BE32(0xFFFFFFFF) +
           BE32(0xFFFFFFFF),
       kStatusBadData},
      {"control size not a multiple of 12",
       HeaderBytes(HeaderFor(source, 13, 0, 0)) + ControlBytes({{0, 0, 0}}) + "x", kStatusBadData},
      {"control size of half a triple", HeaderBytes(HeaderFor(source, 6, 0, 0)) + Bytes(6, '\0'),
       kStatusBadData},
      // Blocks no triple could use up: a patch inflated beyond its output.
      {"diff block larger than the patched file",
       HeaderBytes(HeaderFor(source, 12, 2, 1, 1)) + ControlBytes({{1, 1, 0}}) + "dde",
       kStatusBadData},
      {"extra block larger than the patched file",
       HeaderBytes(HeaderFor(source, 12, 1, 3, 2)) + ControlBytes({{1, 1, 0}}) + "deee",
       kStatusBadData},
      {"blocks as large as the patched file",
       HeaderBytes(HeaderFor(source, 12, 2, 2, 2)) + ControlBytes({{1, 1, 0}}) + "ddee", kStatusOk},
  };
  ScratchDir dir;
  for (const HeaderCase& c : cases) {
    const std::string path = dir.Write("p.patch", c.file);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    UPSPatchHeader header;
    EXPECT_EQ(UPS_ReadHeader(fd, &header), c.status) << c.label;
    if (c.status == kStatusOk) {
      // The descriptor must be left just past the header, because UPS_ApplyPatch takes the body
      // from the current position.
      EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 32) << c.label;
      EXPECT_EQ(header.source_size, source.size()) << c.label;
    }
    close(fd);
  }
}

TEST(updater_formats_patch_header, UnreadableDescriptorGivesReadError) {
  ScratchDir dir;
  // A directory can be opened read-only, but read() on it fails, which tests a failing read as
  // opposed to a file that ends early.
  const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  UPSPatchHeader header;
  EXPECT_EQ(UPS_ReadHeader(fd, &header), kStatusRead);
  close(fd);
  EXPECT_EQ(UPS_ReadHeader(-1, &header), kStatusRead);
}

// The folded form against the table form over every length up to a few
// folding steps and every alignment of a 16-byte load, and when a
// computation goes on from another's register.
TEST(updater_formats_crc32, FoldedAgreesWithTables) {
  // The folded form needs the processor's carry-less multiply, so it must not be called where that
  // is absent.
  if (!Crc32Bzip2CanFold()) GTEST_SKIP() << "no carry-less multiply on this processor";
  // The 64 spare bytes keep the largest offset plus the largest length, 15 + 4096, inside the
  // buffer.
  const Bytes data = NoisyBytes(4096 + 64, 11);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t offset = 0; offset < 16; ++offset) {
    // Offset 0 tries every length; the others step by 37 to keep the test short. As 37 is odd, the
    // 111 lengths tried still reach every remainder modulo 16.
    for (size_t length = 0; length <= 4096; length += offset == 0 ? 1 : 37) {
      ASSERT_EQ(Crc32Bzip2Folded(0xFFFFFFFFu, bytes + offset, length),
                Crc32Bzip2Tables(0xFFFFFFFFu, bytes + offset, length))
          << "offset " << offset << " length " << length;
    }
  }
  // Both functions take and return the raw register, without the final complement, so the result
  // can be passed straight on as the start of the next stretch.
  const uint32_t head = Crc32Bzip2Folded(0xFFFFFFFFu, bytes, 1000);
  EXPECT_EQ(Crc32Bzip2Folded(head, bytes + 1000, 3000), Crc32Bzip2Tables(0xFFFFFFFFu, bytes, 4000));
  const Bytes zeros(4096, '\0');
  const Bytes ones(4096, '\xff');
  // Uniform runs drive the register to its extremes: a zero register stays zero over NUL bytes,
  // and an all-ones register is cancelled to zero by the first four 0xFF bytes.
  for (const Bytes* run : {&zeros, &ones}) {
    const auto* p = reinterpret_cast<const unsigned char*>(run->data());
    EXPECT_EQ(Crc32Bzip2Folded(0xFFFFFFFFu, p, run->size()), Crc32Bzip2Tables(0xFFFFFFFFu, p, run->size()));
    EXPECT_EQ(Crc32Bzip2Folded(0, p, run->size()), Crc32Bzip2Tables(0, p, run->size()));
  }
}

// Registers of pieces put together, and the checksum on several threads,
// against the checksum in one go.
TEST(updater_formats_crc32, PiecesPutTogetherAgree) {
  const Bytes data = NoisyBytes(9 << 20, 13);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const uint32_t whole = UPS_Crc32(bytes, data.size());
  // The cuts include both ends, where one piece is empty: at 0 the head is still the starting
  // value, and at data.size() the tail is 0 and has length 0.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{4095}, size_t{1} << 20, data.size() - 3, data.size()}) {
    const uint32_t head = Crc32Bzip2Tables(0xFFFFFFFFu, bytes, cut);
    // The tail starts from 0, not from all ones, because the starting value may count only once
    // and the head already carries it. Combining then needs the tail's length, to move the head
    // past that many bytes, and the complement comes last.
    const uint32_t tail = Crc32Bzip2Tables(0, bytes + cut, data.size() - cut);
    EXPECT_EQ(~Crc32Bzip2Combine(head, tail, data.size() - cut), whole) << "cut at " << cut;
  }
  for (int threads : {1, 2, 3, 8}) {
    EXPECT_EQ(UPS_Crc32Parallel(bytes, data.size(), threads), whole) << threads << " threads";
    // The short input checks that asking for up to 8 threads on just 1000 bytes changes nothing.
    EXPECT_EQ(UPS_Crc32Parallel(bytes, 1000, threads), UPS_Crc32(bytes, 1000)) << threads << " threads";
  }
}

struct ApplyCase {
  const char* label;
  Bytes source;
  std::vector<Triple> triples;
  Bytes diff;
  Bytes extra;
  int status;
  Bytes output;  // the whole output for success, what was written before the failure otherwise
};

// Accepts every piece, so a write error cannot come from here. It adds to what the string already
// holds; a caller that uses one string again must clear it first.
bool Append(void* context, const unsigned char* data, size_t size) {
  static_cast<Bytes*>(context)->append(reinterpret_cast<const char*>(data), size);
  return true;
}

// The in-memory appliers on the whole patch `patch`: the status and output
// that the file applier gives, on one thread and on several.
void ExpectMemoryFormsGive(const Bytes& patch, const Bytes& source, int status, const Bytes& output,
                           const char* label) {
  // The header is decoded without being checked, and the body handed over begins right after it.
  UPSPatchHeader header;
  UPS_DecodeHeader(reinterpret_cast<const unsigned char*>(patch.data()), &header);
  const auto* body = reinterpret_cast<const unsigned char*>(patch.data()) + kUPSHeaderSize;
  const size_t body_size = patch.size() - kUPSHeaderSize;
  const auto* from = reinterpret_cast<const unsigned char*>(source.data());
  Bytes got;
  EXPECT_EQ(UPS_ApplyPatchMemory(&header, body, body_size, from, Append, &got), status) << label;
  EXPECT_EQ(got, output) << label;
  for (int threads : {2, 4}) {
    got.clear();
    EXPECT_EQ(UPS_ApplyPatchMemoryParallel(&header, body, body_size, from, threads, Append, &got), status)
        << label << ", threads " << threads;
    EXPECT_EQ(got, output) << label << ", threads " << threads;
    // The buffer has three bytes more than the expected output, and they must still be '#'
    // afterwards, on failure too. For "diff beyond the rest of the source" the buffer must read
    // "abcd###" and made must be 4; made starts at 99 so that a value left unset shows up.
    Bytes out(output.size() + 3, '#');
    size_t made = 99;
    EXPECT_EQ(UPS_ApplyPatchMemoryInto(&header, body, body_size, from, threads,
                                       reinterpret_cast<unsigned char*>(out.data()), out.size(), &made),
              status)
        << label << ", into, threads " << threads;
    EXPECT_EQ(out, output + "###") << label << ", into, threads " << threads;
    EXPECT_EQ(made, output.size()) << label;
  }
}

// Runs each case through the file applier first and then through the in-memory ones, which must
// give the same status and the same bytes, including those written before a failure.
TEST(updater_formats_patch_apply, TriplesAndTheirBounds) {
  const Bytes fox = "the quick brown fox";
  const Bytes six = "abcdef";
  // In "A into B" ten diff bytes make "THE quick ", three extra bytes add "red", the seek of 5
  // moves from 10 to 15, four diff bytes make " FOX" and two extra bytes add "!!". Bounds are
  // checked in that order, so an extra count that is too large still leaves the diff byte "a" in
  // the output, and a bad seek leaves the whole triple's "ab". A seek may land exactly on the end
  // (2 + 4 = 6) but not one past it, even in the last triple, where nothing more is read. Unused
  // diff and extra bytes are no error.
  const ApplyCase cases[] = {
      {"empty control block", fox, {}, "", "", kStatusOk, ""},
      {"A into B",
       fox,
       {{10, 3, 5}, {4, 2, 0}},
       DiffOf("THE quick ", fox, 0) + DiffOf(" FOX", fox, 15),
       "red!!",
       kStatusOk,
       "THE quick red FOX!!"},
      {"extra bytes only", fox, {{0, 5, 0}}, "", "hello", kStatusOk, "hello"},
      {"negative seek goes back", six, {{3, 0, -3}, {3, 1, 0}}, Bytes(6, '\0'), "!", kStatusOk, "abcabc!"},
      {"seek to exactly the end", six, {{2, 0, 4}}, Bytes(2, '\0'), "", kStatusOk, "ab"},
      {"seek forward then diff", six, {{0, 0, 4}, {2, 0, 0}}, Bytes(2, '\0'), "", kStatusOk, "ef"},
      {"left-over diff and extra bytes", six, {{1, 1, 0}}, Bytes(5, '\0'), "xyz", kStatusOk, "ax"},
      {"diff sums wrap modulo 256", Bytes("\xff\x80", 2), {{2, 0, 0}}, Bytes("\x02\x80", 2), "", kStatusOk,
       Bytes("\x01\x00", 2)},
      {"empty source", "", {{0, 3, 0}}, "", "new", kStatusOk, "new"},
      {"diff beyond the source", six, {{7, 0, 0}}, Bytes(7, '\0'), "", kStatusBadData, ""},
      {"diff beyond the rest of the source", six, {{4, 0, 0}, {3, 0, 0}}, Bytes(7, '\0'), "", kStatusBadData,
       "abcd"},
      {"diff beyond the diff block", six, {{3, 0, 0}}, Bytes(2, '\0'), "", kStatusBadData, ""},
      {"diff count of 2^32 - 1", six, {{0xFFFFFFFFu, 0, 0}}, "", "", kStatusBadData, ""},
      {"extra beyond the extra block", six, {{1, 4, 0}}, Bytes(1, '\0'), "xyz", kStatusBadData, "a"},
      {"extra count of 2^32 - 1", six, {{0, 0xFFFFFFFFu, 0}}, "", "x", kStatusBadData, ""},
      {"seek past the end in the last triple", six, {{2, 0, 5}}, Bytes(2, '\0'), "", kStatusBadData, "ab"},
      {"seek before the start", six, {{2, 0, -3}}, Bytes(2, '\0'), "", kStatusBadData, "ab"},
      {"seek of -2^31", six, {{0, 0, INT32_MIN}}, "", "", kStatusBadData, ""},
      {"seek of 2^31 - 1", six, {{0, 0, INT32_MAX}}, "", "", kStatusBadData, ""},
  };
  ScratchDir dir;
  for (const ApplyCase& c : cases) {
    const std::string patch = dir.Write("p.patch", PatchBytes(c.source, c.triples, c.diff, c.extra));
    const int patch_fd = open(patch.c_str(), O_RDONLY);
    ASSERT_GE(patch_fd, 0);
    UPSPatchHeader header;
    ASSERT_EQ(UPS_ReadHeader(patch_fd, &header), kStatusOk) << c.label;
    const std::string out = dir.File("out");
    // Every case writes to the same path, so O_TRUNC is needed to drop the output of the case
    // before.
    const int dest_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(dest_fd, 0);
    EXPECT_EQ(UPS_ApplyPatch(&header, patch_fd, reinterpret_cast<const unsigned char*>(c.source.data()),
                             dest_fd),
              c.status)
        << c.label;
    close(dest_fd);
    close(patch_fd);
    EXPECT_EQ(testsupport::ReadFile(out), c.output) << c.label;
    ExpectMemoryFormsGive(PatchBytes(c.source, c.triples, c.diff, c.extra), c.source, c.status, c.output,
                          c.label);
  }
}

// Applies a valid two-triple patch with the given descriptors.
int ApplySmallPatch(const ScratchDir& dir, int dest_fd) {
  // The output is 7000 bytes, 4000 of 't' ('s' + 1) and then 3000 of 'e', which is more than the
  // 4096-byte pipe used below can hold.
  const Bytes source(4000, 's');
  const std::string patch =
      dir.Write("p.patch", PatchBytes(source, {{4000, 3000, 0}}, Bytes(4000, '\x01'), Bytes(3000, 'e')));
  const int patch_fd = open(patch.c_str(), O_RDONLY);
  UPSPatchHeader header;
  int status = UPS_ReadHeader(patch_fd, &header);
  const auto* source_data = reinterpret_cast<const unsigned char*>(source.data());
  // A header that fails the check is reported with its own status, so it cannot pass for the write
  // error the callers expect.
  if (status == kStatusOk) status = UPS_ApplyPatch(&header, patch_fd, source_data, dest_fd);
  close(patch_fd);
  return status;
}

TEST(updater_formats_patch_apply, ShortWritesGiveWriteError) {
  ScratchDir dir;
  // Every write to /dev/full fails with "no space left", though opening it succeeds.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(ApplySmallPatch(dir, full), kStatusWrite) << "device full";
  close(full);

  // A pipe that takes less than the output and never drains.
  int pipe_fds[2];
  // Without O_NONBLOCK the write to the full pipe would wait forever, as nothing reads from it.
  // The read end has to stay open until the patch is applied, or the write would raise SIGPIPE
  // instead of coming up short.
  ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
  ASSERT_GT(fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096), 0);
  EXPECT_EQ(ApplySmallPatch(dir, pipe_fds[1]), kStatusWrite) << "full pipe";
  close(pipe_fds[0]);
  close(pipe_fds[1]);

  // The open succeeds, and the failure comes only with the first write.
  const int read_only = open(dir.Write("ro", "").c_str(), O_RDONLY);
  EXPECT_EQ(ApplySmallPatch(dir, read_only), kStatusWrite) << "descriptor not open for writing";
  close(read_only);
}

TEST(updater_formats_patch_apply, BodyShorterThanTheHeaderSaysGivesBadData) {
  // Applying without the header check: the body ends before its blocks do.
  ScratchDir dir;
  const Bytes source = "abc";
  // The file holds the 12 control bytes and two diff bytes, while the header below announces three
  // and the triple asks for three. The two bytes that are there must not reach the output, which
  // stays empty.
  const std::string patch = dir.Write("p.patch", ControlBytes({{3, 0, 0}}) + "\x01\x01");
  const int patch_fd = open(patch.c_str(), O_RDONLY);
  ASSERT_GE(patch_fd, 0);
  const UPSPatchHeader header = HeaderFor(source, 12, 3, 0);
  const int dest_fd = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(UPS_ApplyPatch(&header, patch_fd, reinterpret_cast<const unsigned char*>(source.data()), dest_fd),
            kStatusBadData);
  close(dest_fd);
  close(patch_fd);
  EXPECT_EQ(testsupport::ReadFile(dir.File("out")), "");

  // Here the read itself fails, and that must be reported as a read error, distinct from the bad
  // data of a body that ends early.
  const int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  const int null_fd = open("/dev/null", O_WRONLY);
  EXPECT_EQ(UPS_ApplyPatch(&header, dir_fd, reinterpret_cast<const unsigned char*>(source.data()), null_fd),
            kStatusRead)
      << "unreadable patch descriptor";
  close(null_fd);
  close(dir_fd);

  // A header that skipped the check: a partial last triple is never read.
  const std::string partial = dir.Write("partial.patch", ControlBytes({{1, 0, 0}}) + Bytes(5, '\0') + "\x01");
  const int partial_fd = open(partial.c_str(), O_RDONLY);
  // A control size of 17 is one whole triple and 5 bytes over. The first triple is valid and has
  // its diff byte, so the bad data status has to come from the 5 bytes left, too few for another
  // triple.
  const UPSPatchHeader odd = HeaderFor(source, 17, 1, 0);
  const int sink = open("/dev/null", O_WRONLY);
  EXPECT_EQ(UPS_ApplyPatch(&odd, partial_fd, reinterpret_cast<const unsigned char*>(source.data()), sink),
            kStatusBadData);
  close(sink);
  close(partial_fd);
}

}  // namespace
