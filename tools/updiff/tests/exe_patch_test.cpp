// Executable patches ("UPDIFX10"): made from programs that the system's
// compiler builds in two versions, applied, and refused when damaged.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bzip2_parallel.h"
#include "exe_code_scan.h"
#include "elf_samples.h"
#include "exe_go.h"
#include "exe_image.h"
#include "exe_patch.h"
#include "exe_patch_maker.h"
#include "patch_maker.h"
#include "status.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "ups.h"
#include "x86_decode.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct SamplePair {
  std::string name;
  Bytes old_bytes;
  Bytes new_bytes;
  std::string new_path;  // kept for objdump
};

testsupport::ScratchDir& SampleDir() {
  static testsupport::ScratchDir* dir = new testsupport::ScratchDir();
  return *dir;
}

// Every build of the sample program in both versions, compiled once.
const std::vector<SamplePair>& Samples() {
  static const std::vector<SamplePair> samples = [] {
    std::vector<SamplePair> pairs;
    for (const ElfSampleBuild& build : ElfSampleBuilds()) {
      SamplePair pair;
      pair.name = build.name;
      std::string error;
      const std::string dir = SampleDir().path();
      if (!CompileElfSample(dir, build, ElfSampleSource(1), pair.name + "-1", &pair.old_bytes, &error) ||
          !CompileElfSample(dir, build, ElfSampleSource(2), pair.name + "-2", &pair.new_bytes, &error)) {
        ADD_FAILURE() << "cannot compile the " << build.name << " sample: " << error;
        continue;
      }
      pair.new_path = dir + "/" + pair.name + "-2";
      pairs.push_back(std::move(pair));
    }
    return pairs;
  }();
  return samples;
}

struct Applied {
  int status = -1;
  Bytes out;
  int writes = 0;
};

bool Collect(void* context, const unsigned char* data, size_t size) {
  auto* applied = static_cast<Applied*>(context);
  applied->out.insert(applied->out.end(), data, data + size);
  applied->writes++;
  return true;
}

// The patch's bytes applied from memory give the same status and bytes as
// from a file, on one thread and on several, with the old file put back or
// left labelled; the inputs are released once, in every case.
void ExpectSameFromMemory(const UPEPatchHeader& header, const Bytes& patch, const Bytes& old_bytes,
                          const Applied& from_file) {
  for (const int threads : {1, 4}) {
    for (const bool keep_source : {true, false}) {
      Bytes source = old_bytes;
      int released = 0;
      UPEApplyOptions options;
      options.threads = threads;
      options.keep_source = keep_source;
      options.release = [](void* count) { ++*static_cast<int*>(count); };
      options.release_context = &released;
      Applied applied;
      applied.status = UPE_ApplyPatchMemory(&header, patch.data() + kUPEHeaderSize,
                                            patch.size() - kUPEHeaderSize, source.data(), options,
                                            Collect, &applied);
      EXPECT_EQ(from_file.status, applied.status) << threads << " threads";
      EXPECT_TRUE(from_file.out == applied.out) << threads << " threads";
      EXPECT_EQ(1, released) << threads << " threads";
      if (keep_source) {
        EXPECT_TRUE(source == old_bytes) << threads << " threads";
      }
    }
  }
}

// Reads and applies either kind of patch as the updater would, from a file.
Applied Apply(const Bytes& patch, const Bytes& old_bytes) {
  Applied applied;
  const int fd = memfd_create("patch", MFD_CLOEXEC);
  if (fd < 0 || write(fd, patch.data(), patch.size()) != static_cast<ssize_t>(patch.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    ADD_FAILURE() << "memory file";
    return applied;
  }
  if (patch.size() >= 8 && memcmp(patch.data(), kUPEMagic, 8) == 0) {
    UPEPatchHeader header;
    applied.status = UPE_ReadHeader(fd, &header);
    if (applied.status == kStatusOk) {
      Bytes source = old_bytes;
      applied.status = UPE_ApplyPatchTo(&header, fd, source.data(), Collect, &applied);
      EXPECT_TRUE(source == old_bytes) << "the old file is restored after it was labelled in place";
      ExpectSameFromMemory(header, patch, old_bytes, applied);
    }
  } else {
    UPSPatchHeader header;
    applied.status = UPS_ReadHeader(fd, &header);
    if (applied.status == kStatusOk) {
      applied.status = UPS_ApplyPatchTo(&header, fd, old_bytes.data(), Collect, &applied);
    }
  }
  close(fd);
  return applied;
}

size_t Compressed(const Bytes& bytes) {
  Bytes out;
  EXPECT_EQ(kStatusOk, Bzip2CompressParallel(bytes.data(), bytes.size(), 2, &out));
  return out.size();
}

Bytes ExePatch(const Bytes& old_bytes, const Bytes& new_bytes) {
  Bytes plain;
  Bytes patch;
  EXPECT_EQ(kStatusOk, MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                 new_bytes.size(), 2, &plain));
  EXPECT_EQ(kStatusOk, MakeExePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                    new_bytes.size(), plain, 2, &patch));
  return patch;
}

TEST(exe_patch, RoundTripsOfCompiledProgramsBothWays) {
  ASSERT_EQ(ElfSampleBuilds().size(), Samples().size());
  for (const SamplePair& pair : Samples()) {
    SCOPED_TRACE(pair.name);
    for (const auto& [from, to] : {std::pair{&pair.old_bytes, &pair.new_bytes},
                                   std::pair{&pair.new_bytes, &pair.old_bytes},
                                   std::pair{&pair.old_bytes, &pair.old_bytes}}) {
      const Bytes patch = ExePatch(*from, *to);
      ASSERT_GE(patch.size(), kUPEHeaderSize);
      EXPECT_EQ(0, memcmp(patch.data(), kUPEMagic, 8));
      const Applied applied = Apply(patch, *from);
      EXPECT_EQ(kStatusOk, applied.status);
      EXPECT_TRUE(applied.out == *to);
      EXPECT_EQ(1, applied.writes) << "the result is written once, when it is complete";
    }
  }
}

// Position-independent code reaches everything through relative references,
// so there the executable patch is the smaller; fixed-address code uses
// absolute addresses that are left alone, and may get either kind.
TEST(exe_patch, PaysWhereAFunctionMovedPositionIndependentCode) {
  for (const SamplePair& pair : Samples()) {
    SCOPED_TRACE(pair.name);
    Bytes plain;
    ASSERT_EQ(kStatusOk, MakePatch(pair.old_bytes.data(), pair.old_bytes.size(),
                                   pair.new_bytes.data(), pair.new_bytes.size(), 2, &plain));
    const size_t exe_size = Compressed(ExePatch(pair.old_bytes, pair.new_bytes));
    const size_t plain_size = Compressed(plain);
    if (pair.name != "fixed") {
      EXPECT_LT(exe_size, plain_size * 8 / 10);
    }

    Bytes smallest;
    ASSERT_EQ(kStatusOk, MakeSmallestPatch(pair.old_bytes.data(), pair.old_bytes.size(),
                                           pair.new_bytes.data(), pair.new_bytes.size(), 2, &smallest));
    EXPECT_EQ(std::min(exe_size, plain_size), Compressed(smallest));
    EXPECT_TRUE(Apply(smallest, pair.old_bytes).out == pair.new_bytes);
  }
}

// On several threads both suffix arrays are built side by side and the new
// file is analyzed beside them, the plain patch is compressed while the
// executable patch is made and that one is checked while it is compressed:
// the patch kept is byte for byte the one of a single thread.
TEST(exe_patch, SmallestPatchIsTheSameOnAnyNumberOfThreads) {
  for (const SamplePair& pair : Samples()) {
    SCOPED_TRACE(pair.name);
    for (const auto& [from, to] : {std::pair{&pair.old_bytes, &pair.new_bytes},
                                   std::pair{&pair.new_bytes, &pair.old_bytes}}) {
      Bytes one;
      ASSERT_EQ(kStatusOk, MakeSmallestPatch(from->data(), from->size(), to->data(), to->size(), 1,
                                             &one));
      for (int threads : {2, 3, 4}) {
        SCOPED_TRACE(threads);
        Bytes patch;
        ASSERT_EQ(kStatusOk, MakeSmallestPatch(from->data(), from->size(), to->data(), to->size(),
                                               threads, &patch));
        EXPECT_TRUE(patch == one);
      }
      EXPECT_TRUE(Apply(one, *from).out == *to);
    }
  }
}

TEST(exe_patch, FilesThatAreNoX86ProgramsGetThePlainPatch) {
  Bytes elf_header = Samples().at(0).old_bytes;
  Bytes other_machine = elf_header;
  other_machine[18] = 183;  // AArch64
  const std::vector<std::pair<const char*, Bytes>> kCases = {
      {"text", Bytes(5000, 'a')},
      {"empty", Bytes()},
      {"another machine", other_machine},
      {"a cut ELF header", Bytes(elf_header.begin(), elf_header.begin() + 40)},
  };
  for (const auto& [name, bytes] : kCases) {
    SCOPED_TRACE(name);
    Bytes plain;
    ASSERT_EQ(kStatusOk, MakePatch(elf_header.data(), elf_header.size(), bytes.data(),
                                   bytes.size(), 1, &plain));
    Bytes patch;
    EXPECT_EQ(kStatusBadData, MakeExePatch(elf_header.data(), elf_header.size(), bytes.data(),
                                           bytes.size(), plain, 1, &patch));
    EXPECT_TRUE(patch.empty());
    for (int threads : {1, 3}) {
      Bytes smallest;
      ASSERT_EQ(kStatusOk, MakeSmallestPatch(elf_header.data(), elf_header.size(), bytes.data(),
                                             bytes.size(), threads, &smallest));
      EXPECT_EQ(0, memcmp(smallest.data(), kUPSMagic, 8));
      EXPECT_TRUE(Apply(smallest, elf_header).out == bytes);
    }
  }
}

TEST(exe_patch, EveryTruncationFailsWith8AndWritesNothing) {
  const SamplePair& pair = Samples().at(0);
  const Bytes patch = ExePatch(pair.old_bytes, pair.new_bytes);
  // One file, cut shorter each time.
  const int fd = memfd_create("patch", MFD_CLOEXEC);
  ASSERT_EQ(static_cast<ssize_t>(patch.size()), write(fd, patch.data(), patch.size()));
  for (size_t length = patch.size(); length-- > 8;) {
    ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(length)));
    ASSERT_EQ(0, lseek(fd, 0, SEEK_SET));
    UPEPatchHeader header;
    int status = UPE_ReadHeader(fd, &header);
    Applied applied;
    if (status == kStatusOk) {
      Bytes source = pair.old_bytes;
      status = UPE_ApplyPatchTo(&header, fd, source.data(), Collect, &applied);
    }
    ASSERT_EQ(kStatusBadData, status) << length;
    ASSERT_EQ(0, applied.writes) << length;
  }
  close(fd);
  // The whole patch's header with its body cut short: in memory, and from
  // a file whose size was not checked against the header.
  UPEPatchHeader whole;
  UPE_DecodeHeader(patch.data(), &whole);
  for (size_t length = kUPEHeaderSize; length < patch.size(); length++) {
    Bytes source = pair.old_bytes;
    UPEApplyOptions options;
    options.threads = 2;
    Applied applied;
    ASSERT_EQ(kStatusBadData, UPE_ApplyPatchMemory(&whole, patch.data() + kUPEHeaderSize,
                                                   length - kUPEHeaderSize, source.data(), options,
                                                   Collect, &applied))
        << length;
    ASSERT_EQ(0, applied.writes) << length;
    ASSERT_TRUE(source == pair.old_bytes) << length;
  }
  const int cut = memfd_create("patch", MFD_CLOEXEC);
  ASSERT_EQ(static_cast<ssize_t>(patch.size() - 1), write(cut, patch.data(), patch.size() - 1));
  ASSERT_EQ(static_cast<off_t>(kUPEHeaderSize), lseek(cut, kUPEHeaderSize, SEEK_SET));
  Bytes source = pair.old_bytes;
  Applied applied;
  EXPECT_EQ(kStatusBadData, UPE_ApplyPatchTo(&whole, cut, source.data(), Collect, &applied));
  EXPECT_EQ(0, applied.writes);
  close(cut);
  // An old file that is no program: refused, and the inputs still released.
  Bytes zeros(pair.old_bytes.size(), 0);
  int released = 0;
  UPEApplyOptions options;
  options.release = [](void* count) { ++*static_cast<int*>(count); };
  options.release_context = &released;
  EXPECT_EQ(kStatusBadData, UPE_ApplyPatchMemory(&whole, patch.data() + kUPEHeaderSize,
                                                 patch.size() - kUPEHeaderSize, zeros.data(), options,
                                                 Collect, &applied));
  EXPECT_EQ(1, released);
  EXPECT_EQ(0, applied.writes);
  // Shorter than a magic, a patch is the plain reader's to refuse.
}

uint32_t GetBE32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void PutBE32(Bytes* b, size_t at, uint32_t value) {
  for (int k = 0; k < 4; k++) (*b)[at + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

TEST(exe_patch, CorruptionsFailWith8AndWriteNothing) {
  const SamplePair& pair = Samples().at(0);
  const Bytes patch = ExePatch(pair.old_bytes, pair.new_bytes);
  UPEPatchHeader header;
  UPE_DecodeHeader(patch.data(), &header);
  const size_t regions = kUPEHeaderSize;
  const size_t labels = regions + header.region_count * kUPERegionSize;
  const size_t inner = labels + header.label_count * kUPELabelSize;
  const size_t inner_body = inner + kUPSHeaderSize;
  ASSERT_GT(header.label_count, 4u);
  struct Corruption {
    const char* name;
    std::function<void(Bytes*)> change;
  };
  const std::vector<Corruption> kCorruptions = {
      {"magic", [](Bytes* b) { (*b)[5] = 'Y'; }},
      {"source size", [](Bytes* b) { PutBE32(b, 8, GetBE32(*b, 8) + 1); }},
      {"dest size", [](Bytes* b) { PutBE32(b, 16, GetBE32(*b, 16) - 1); }},
      {"dest checksum", [](Bytes* b) { (*b)[20] ^= 0x40; }},
      {"region count", [](Bytes* b) { PutBE32(b, 24, GetBE32(*b, 24) + 1); }},
      {"label count", [](Bytes* b) { PutBE32(b, 28, GetBE32(*b, 28) - 1); }},
      {"inner size", [](Bytes* b) { PutBE32(b, 32, GetBE32(*b, 32) + 4); }},
      {"one byte more", [](Bytes* b) { b->push_back(0); }},
      {"unknown region kind", [&](Bytes* b) { PutBE32(b, regions, 77); }},
      {"region beyond the file", [&](Bytes* b) { PutBE32(b, regions + 4, 0x7FFFFFF0); }},
      {"regions out of order",
       [&](Bytes* b) {
         for (size_t k = 0; k < kUPERegionSize; k++) {
           std::swap((*b)[regions + k], (*b)[regions + kUPERegionSize + k]);
         }
       }},
      {"a label moved", [&](Bytes* b) { (*b)[labels + 4 * (header.label_count / 2) + 3] ^= 1; }},
      {"inner magic", [&](Bytes* b) { (*b)[inner] = 'X'; }},
      {"inner source checksum", [&](Bytes* b) { (*b)[inner + 12] ^= 1; }},
      {"inner dest size", [&](Bytes* b) { PutBE32(b, inner + 16, GetBE32(*b, inner + 16) + 1); }},
      {"inner control triple", [&](Bytes* b) { PutBE32(b, inner_body, 0x7FFFFFFF); }},
      {"inner seek", [&](Bytes* b) { PutBE32(b, inner_body + 8, 0x7FFFFFFF); }},
      {"a diff byte", [&](Bytes* b) { (*b)[inner_body + GetBE32(*b, inner + 20) + 10] ^= 0x10; }},
      {"the last byte", [](Bytes* b) { b->back() ^= 0x01; }},
  };
  for (const Corruption& corruption : kCorruptions) {
    SCOPED_TRACE(corruption.name);
    Bytes damaged = patch;
    corruption.change(&damaged);
    ASSERT_NE(patch, damaged);
    const Applied applied = Apply(damaged, pair.old_bytes);
    EXPECT_EQ(kStatusBadData, applied.status);
    EXPECT_EQ(0, applied.writes);
  }

  // An old file of the right size that is no program, or another program.
  Bytes not_elf = pair.old_bytes;
  not_elf[1] = 'X';
  Bytes other_code = pair.old_bytes;
  other_code[other_code.size() / 2] ^= 1;
  for (const Bytes* old_bytes : {&not_elf, &other_code}) {
    UPEPatchHeader h;
    UPE_DecodeHeader(patch.data(), &h);
    Applied applied;
    const int fd = memfd_create("patch", MFD_CLOEXEC);
    ASSERT_EQ(static_cast<ssize_t>(patch.size()), write(fd, patch.data(), patch.size()));
    ASSERT_EQ(static_cast<off_t>(kUPEHeaderSize), lseek(fd, kUPEHeaderSize, SEEK_SET));
    Bytes source = *old_bytes;
    EXPECT_EQ(kStatusBadData, UPE_ApplyPatchTo(&h, fd, source.data(), Collect, &applied));
    EXPECT_TRUE(source == *old_bytes);
    EXPECT_EQ(0, applied.writes);
    close(fd);
  }
}

// Enough references for several shares: the fields, labels and bases of a
// large program, made up.
struct ManyReferences {
  Bytes data;
  std::vector<ExeReference> refs;
  std::vector<uint32_t> addresses;
};

ManyReferences MakeManyReferences(size_t count, uint32_t seed) {
  ManyReferences many;
  std::mt19937 random(seed);
  many.addresses.resize(50000);
  for (uint32_t& address : many.addresses) address = static_cast<uint32_t>(random());
  uint32_t at = 0;
  for (size_t i = 0; i < count; i++) {
    at += 4 + random() % 5;
    many.refs.push_back({at, static_cast<uint32_t>(random()), static_cast<uint32_t>(random() % 3)});
  }
  many.data.resize(at + 4 + 16);
  for (unsigned char& byte : many.data) byte = static_cast<unsigned char>(random());
  for (const ExeReference& ref : many.refs) {
    ExeWriteLE32(static_cast<uint32_t>(random() % many.addresses.size()) + ref.bias, &many.data[ref.field]);
  }
  return many;
}

TEST(exe_image, UnlabelOnThreadsGivesTheBytesOfOneThread) {
  const ManyReferences many = MakeManyReferences(400000, 7);
  Bytes one = many.data;
  ASSERT_TRUE(ExeUnlabel(one.data(), many.refs, many.addresses));
  ASSERT_FALSE(one == many.data);
  for (const int threads : {1, 2, 3, 8}) {
    Bytes spread = many.data;
    EXPECT_TRUE(ExeUnlabelOnThreads(spread.data(), many.refs, many.addresses, threads));
    EXPECT_TRUE(spread == one) << threads;
  }
  // Fields that overlap are rebuilt one after the other, as on one thread.
  ManyReferences overlapping = many;
  const size_t middle = overlapping.refs.size() / 2;
  overlapping.refs[middle].field = overlapping.refs[middle - 1].field + 2;
  Bytes serial = overlapping.data;
  const bool serial_ok = ExeUnlabel(serial.data(), overlapping.refs, overlapping.addresses);
  Bytes spread = overlapping.data;
  EXPECT_EQ(serial_ok, ExeUnlabelOnThreads(spread.data(), overlapping.refs, overlapping.addresses, 4));
  EXPECT_TRUE(spread == serial);
  // A label beyond the table, in the last share.
  Bytes bad = many.data;
  ExeWriteLE32(static_cast<uint32_t>(many.addresses.size()) + many.refs.back().bias,
               &bad[many.refs.back().field]);
  EXPECT_FALSE(ExeUnlabelOnThreads(bad.data(), many.refs, many.addresses, 4));
}

TEST(exe_image, LabelOnThreadsGivesTheBytesOfOneThread) {
  ManyReferences many = MakeManyReferences(400000, 11);
  // Half the references name the same few thousand targets.
  for (size_t i = 0; i < many.refs.size(); i += 2) many.refs[i].base = 0;
  Bytes one = many.data;
  std::vector<uint32_t> one_targets;
  ASSERT_TRUE(ExeLabelInPlace(one.data(), many.refs, &one_targets, 1));
  ASSERT_LT(one_targets.size(), many.refs.size());
  for (const int threads : {2, 3, 8}) {
    Bytes spread = many.data;
    std::vector<uint32_t> targets;
    ASSERT_TRUE(ExeLabelInPlace(spread.data(), many.refs, &targets, threads));
    EXPECT_TRUE(spread == one) << threads;
    EXPECT_TRUE(targets == one_targets) << threads;
    ASSERT_TRUE(ExeUnlabelOnThreads(spread.data(), many.refs, targets, threads));
    EXPECT_TRUE(spread == many.data) << threads;
  }
}

TEST(exe_image, FindsTheTablesOfACompiledProgram) {
  for (const SamplePair& pair : Samples()) {
    SCOPED_TRACE(pair.name);
    std::vector<ExeRegion> regions;
    ASSERT_TRUE(ExeReadElf(pair.new_bytes.data(), pair.new_bytes.size(), &regions));
    EXPECT_TRUE(ExeRegionsValid(regions, pair.new_bytes.size()));
    std::set<uint32_t> kinds;
    for (const ExeRegion& region : regions) kinds.insert(region.kind);
    for (uint32_t kind : {kExeRegionCode, kExeRegionEhFrame, kExeRegionEhFrameHdr, kExeRegionLoad}) {
      EXPECT_TRUE(kinds.count(kind)) << kind;
    }
    EXPECT_EQ(pair.name == "fixed", kinds.count(kExeRegionPointers) == 1)
        << "data sections are searched for pointers in fixed-address programs only";
    if (pair.name != "fixed") {
      EXPECT_TRUE(kinds.count(kExeRegionRela));
      EXPECT_TRUE(kinds.count(kExeRegionJumpTable));
      std::vector<ExeReference> slots;
      ASSERT_TRUE(ExeFindSlots(pair.new_bytes.data(), pair.new_bytes.size(), regions, &slots));
      EXPECT_GE(slots.size(), 80u) << "the table of function pointers";
    }
  }
}

void PutLE32(Bytes* b, size_t at, uint32_t value) {
  for (int k = 0; k < 4; k++) (*b)[at + k] = static_cast<unsigned char>(value >> (8 * k));
}

void PutLE64(Bytes* b, size_t at, uint64_t value) {
  PutLE32(b, at, static_cast<uint32_t>(value));
  PutLE32(b, at + 4, static_cast<uint32_t>(value >> 32));
}

// Go's function table (no Go compiler here): a header, three functions and
// their records, one of which names a record inside the pair table.
TEST(exe_image, FindsTheOffsetsOfGosFunctionTable) {
  Bytes table(0x400, 0);
  PutLE32(&table, 0, 0xFFFFFFF1);
  table[6] = 1;
  table[7] = 8;
  PutLE64(&table, 8, 3);          // functions
  PutLE64(&table, 24, 0x401000);  // start of the code
  PutLE64(&table, 32, 0x100);     // names
  PutLE64(&table, 56, 0x200);     // PC tables
  PutLE64(&table, 64, 0x300);     // pairs
  const uint32_t records[] = {0x20, 0x60, 0x08};  // the last one lies in the pairs
  for (uint32_t i = 0; i < 3; i++) {
    PutLE32(&table, 0x300 + 8 * i, 0x40 * i);
    PutLE32(&table, 0x300 + 8 * i + 4, records[i]);
    PutLE32(&table, 0x300 + records[i] + 28, 2);  // two PC-data tables
    table[0x300 + records[i] + 43] = 1;          // one func-data offset
  }
  const ExeRegion region{kExeRegionGoFunctions, 0, static_cast<uint32_t>(table.size()), 0x500000};
  std::vector<ExeReference> pairs;
  ExeFindGoTableReferences(table.data(), region, &pairs);
  ASSERT_EQ(8u, pairs.size()) << "three pairs and the end entry";
  EXPECT_EQ(0x300u, pairs[0].field);
  EXPECT_EQ(0x401000u, pairs[0].base);
  EXPECT_EQ(0x304u, pairs[1].field);
  EXPECT_EQ(0x500300u, pairs[1].base);

  std::vector<ExeReference> fields;
  ExeFindGoRecordReferences(table.data(), region, &fields);
  ASSERT_EQ(16u, fields.size()) << "entry, name, three PC tables, two PC data, one func data; twice";
  const uint32_t first = 0x320;
  EXPECT_EQ(first, fields[0].field);
  EXPECT_EQ(0x401000u, fields[0].base);
  EXPECT_EQ(first + 4, fields[1].field);
  EXPECT_EQ(0x500100u, fields[1].base);
  EXPECT_EQ(first + 16, fields[2].field);
  EXPECT_EQ(0x500200u, fields[2].base);
  EXPECT_EQ(first + 44, fields[5].field);
  EXPECT_EQ(first + 52, fields[7].field);
  EXPECT_EQ(0u, fields[7].base);
  EXPECT_EQ(0x360u, fields[8].field);

  table[7] = 4;  // 32-bit pointers: not a layout this reads
  pairs.clear();
  ExeFindGoTableReferences(table.data(), region, &pairs);
  EXPECT_TRUE(pairs.empty());
}

struct DecodeCase {
  std::vector<unsigned char> bytes;
  bool decoded;
  uint32_t length;
  int32_t field;
};

// Code regions of a megabyte or more are decoded in pieces on several
// threads; the fields must be those of one walk from the start, whatever
// the bytes (where decoding from a piece's edge takes long to fall into
// step with the walk, or never does) and however many pieces.
TEST(exe_code_scan, PiecesGiveTheFieldsOfOneWalk) {
  constexpr size_t kSize = (3 << 20) + 12345;
  auto random = [](unsigned seed) {
    std::mt19937 rng(seed);
    Bytes bytes(kSize);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
  };
  // Compiled code, repeated to fill the region.
  auto code = [] {
    const Bytes& program = Samples().at(0).new_bytes;
    Bytes bytes;
    while (bytes.size() < kSize) bytes.insert(bytes.end(), program.begin(), program.end());
    bytes.resize(kSize);
    return bytes;
  };
  // 10-byte moves whose immediates hold calls (from a wrong start the
  // calls are decoded, from the right one never) and leas.
  auto moves = [] {
    Bytes bytes;
    while (bytes.size() < kSize) {
      for (unsigned char b : {0x48, 0xB8, 0xE8, 0x01, 0x02, 0x03, 0x04, 0xE8, 0x05, 0x06}) bytes.push_back(b);
      // lea rax, [rip + 0x100]
      for (unsigned char b : {0x48, 0x8D, 0x05, 0x00, 0x01, 0x00, 0x00}) bytes.push_back(b);
    }
    bytes.resize(kSize);
    return bytes;
  };
  // Prefixes that run on for a long way before an instruction ends.
  auto prefixes = [] {
    Bytes bytes(kSize, 0x66);
    for (size_t at = 0; at + 5 < kSize; at += 200000) bytes[at] = 0xE8;
    return bytes;
  };
  const std::vector<std::pair<const char*, std::function<Bytes()>>> kCases = {
      {"random", [&] { return random(1); }},
      {"compiled code", code},
      {"moves", moves},
      {"prefixes", prefixes},
      {"zeros", [] { return Bytes(kSize, 0); }},
  };
  for (const auto& [name, make] : kCases) {
    SCOPED_TRACE(name);
    const Bytes bytes = make();
    const ExeRegion region{kExeRegionCode, 4096, static_cast<uint32_t>(bytes.size()), 0x401000};
    std::vector<ExeReference> one;
    std::vector<ExeLoadedAddress> one_loaded;
    ExeScanCode(bytes.data(), region, 1, &one, &one_loaded);
    for (int threads : {2, 3, 7}) {
      SCOPED_TRACE(threads);
      std::vector<ExeReference> pieces = {{1, 2, 3}};  // appended to, not replaced
      ExeFindCodeReferences(bytes.data(), region, threads, &pieces);
      ASSERT_EQ(one.size() + 1, pieces.size());
      EXPECT_EQ(1u, pieces[0].field);
      for (size_t i = 0; i < one.size(); i++) {
        ASSERT_EQ(one[i].field, pieces[i + 1].field) << i;
        ASSERT_EQ(one[i].base, pieces[i + 1].base) << i;
      }
      std::vector<ExeLoadedAddress> loaded;
      ExeScanCode(bytes.data(), region, threads, nullptr, &loaded);
      ASSERT_EQ(one_loaded.size(), loaded.size());
      for (size_t i = 0; i < loaded.size(); i++) {
        ASSERT_EQ(one_loaded[i].field, loaded[i].field) << i;
        ASSERT_EQ(one_loaded[i].address, loaded[i].address) << i;
      }
    }
  }
}

TEST(x86_decode, LengthsAndReferenceFields) {
  const std::vector<DecodeCase> kCases = {
      {{0xE8, 1, 2, 3, 4}, true, 5, 1},                                 // call rel32
      {{0xE9, 1, 2, 3, 4}, true, 5, 1},                                 // jmp rel32
      {{0x0F, 0x84, 1, 2, 3, 4}, true, 6, 2},                           // je rel32
      {{0xEB, 0x10}, true, 2, -1},                                      // jmp rel8
      {{0x48, 0x8B, 0x05, 1, 2, 3, 4}, true, 7, 3},                     // mov rax, [rip+d]
      {{0x48, 0x8D, 0x0D, 1, 2, 3, 4}, true, 7, 3},                     // lea rcx, [rip+d]
      {{0x48, 0x8B, 0x44, 0x24, 0x08}, true, 5, -1},                    // mov rax, [rsp+8]
      {{0x8B, 0x04, 0x25, 1, 2, 3, 4}, true, 7, -1},                    // mov eax, [abs32]
      {{0x81, 0x3D, 1, 2, 3, 4, 5, 6, 7, 8}, true, 10, 2},              // cmp [rip+d], imm32
      {{0x66, 0xC7, 0x05, 1, 2, 3, 4, 5, 6}, true, 9, 3},               // mov word [rip+d], imm16
      {{0xF6, 0x05, 1, 2, 3, 4, 9}, true, 7, 2},                        // test byte [rip+d], imm8
      {{0xF7, 0x15, 1, 2, 3, 4}, true, 6, 2},                           // not dword [rip+d]
      {{0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, true, 10, -1},             // mov rax, imm64
      {{0xA1, 1, 2, 3, 4, 5, 6, 7, 8}, true, 9, -1},                    // mov eax, [moffs64]
      {{0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, true, 6, -1},              // nopw
      {{0xF3, 0x0F, 0x1E, 0xFA}, true, 4, -1},                          // endbr64
      {{0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x08}, true, 6, -1},              // palignr
      {{0x66, 0x0F, 0x38, 0x00, 0x05, 1, 2, 3, 4}, true, 9, 5},         // pshufb xmm0, [rip+d]
      {{0xC5, 0xF8, 0x77}, true, 3, -1},                                // vzeroupper
      {{0xC5, 0xFA, 0x6F, 0x05, 1, 2, 3, 4}, true, 8, 4},               // vmovdqu xmm0, [rip+d]
      {{0xC4, 0xE3, 0x7D, 0x18, 0x05, 1, 2, 3, 4, 1}, true, 10, 5},     // vinsertf128 [rip+d], 1
      {{0x62, 0xF1, 0x7C, 0x48, 0x28, 0x05, 1, 2, 3, 4}, true, 10, 6},  // vmovaps zmm0, [rip+d]
      {{0xFF, 0x25, 1, 2, 3, 4}, true, 6, 2},                           // jmp [rip+d]
      {{0x06}, false, 0, 0},                                            // push es: not in 64-bit
      {{0xE8, 1, 2, 3}, false, 0, 0},                                   // cut short
      {{0x66, 0xE8, 1, 2}, false, 0, 0},                                // 16-bit call
      {{0x48, 0xC5, 0xF8, 0x77}, false, 0, 0},                          // REX before VEX
  };
  for (const DecodeCase& c : kCases) {
    std::ostringstream name;
    for (unsigned char b : c.bytes) name << std::hex << int(b) << ' ';
    SCOPED_TRACE(name.str());
    X86Instruction insn{};
    ASSERT_EQ(c.decoded, X86DecodeInstruction(c.bytes.data(), c.bytes.size(), &insn));
    if (!c.decoded) continue;
    EXPECT_EQ(c.length, insn.length);
    EXPECT_EQ(c.field, insn.field);
  }
}

// The decoder's walk over a compiled program starts an instruction wherever
// the system's disassembler does.
TEST(x86_decode, AgreesWithTheDisassemblerOnACompiledProgram) {
  const SamplePair& pair = Samples().at(0);
  const testsupport::RunResult dump = testsupport::RunProgram({"objdump", "-d", "-j", ".text", pair.new_path});
  ASSERT_TRUE(dump.Exited(0)) << dump;
  std::set<uint32_t> expected;
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    // Instruction lines: "  1139:\t55  \tpush ..."; the bytes of a long one
    // go on in a line without the second tab.
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos || line.find_first_not_of(' ') == colon ||
        line.find('\t', colon + 2) == std::string::npos) {
      continue;
    }
    expected.insert(static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16)));
  }
  ASSERT_GT(expected.size(), 500u);
  std::vector<ExeRegion> regions;
  ASSERT_TRUE(ExeReadElf(pair.new_bytes.data(), pair.new_bytes.size(), &regions));
  std::set<uint32_t> starts;
  for (const ExeRegion& region : regions) {
    if (region.kind != kExeRegionCode || region.vaddr > *expected.begin() ||
        region.vaddr + region.size <= *expected.begin()) {
      continue;
    }
    for (uint32_t at = 0; at < region.size;) {
      X86Instruction insn;
      starts.insert(region.vaddr + at);
      at += X86DecodeInstruction(&pair.new_bytes[region.offset + at], region.size - at, &insn) ? insn.length : 1;
    }
  }
  std::vector<uint32_t> missed;
  for (uint32_t address : expected) {
    if (!starts.count(address)) missed.push_back(address);
  }
  EXPECT_TRUE(missed.empty()) << missed.size() << " missed, the first at 0x" << std::hex << missed[0];
}

}  // namespace
