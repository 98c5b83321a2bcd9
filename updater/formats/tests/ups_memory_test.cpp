// The in-memory appliers of "UPDIFF10" patches (one thread and several,
// through a writer and into a buffer) against the file applier and a
// byte-at-a-time model of the format, on random patches whose output spans
// many pieces, every truncation, and a table of corruptions.

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "status.h"
#include "test_files.h"
#include "ups.h"

namespace {

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

const unsigned char* U(const Bytes& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

struct Outcome {
  int status;
  Bytes output;
  bool operator==(const Outcome& other) const { return status == other.status && output == other.output; }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "status " << o.status << ", " << o.output.size() << " bytes";
}

// The format applied one byte at a time, straight from its description.
Outcome Model(const Bytes& patch, const Bytes& source) {
  UPSPatchHeader h;
  UPS_DecodeHeader(U(patch), &h);
  const unsigned char* control = U(patch) + kUPSHeaderSize;
  const unsigned char* diff = control + h.control_size;
  const unsigned char* extra = diff + h.diff_size;
  // Raw bytes rather than appends: the sanitized build runs this over MiBs.
  std::vector<char> out(uint64_t{h.diff_size} + h.extra_size);
  char* w = out.data();
  const unsigned char* from = U(source);
  uint64_t c = 0, d = 0, e = 0, o = 0;
  int64_t s = 0;
  auto result = [&](int status) { return Outcome{status, Bytes(out.data(), o)}; };
  for (; c < h.control_size; c += kUPSControlTripleSize) {
    if (h.control_size - c < kUPSControlTripleSize) return result(kStatusBadData);
    const uint64_t diff_count = ReadBE32(control + c);
    const uint64_t extra_count = ReadBE32(control + c + 4);
    const int32_t seek = static_cast<int32_t>(ReadBE32(control + c + 8));
    if (s + diff_count > source.size() || d + diff_count > h.diff_size) return result(kStatusBadData);
    for (uint64_t i = 0; i < diff_count; ++i) w[o++] = static_cast<char>(diff[d++] + from[s++]);
    if (e + extra_count > h.extra_size) return result(kStatusBadData);
    for (uint64_t i = 0; i < extra_count; ++i) w[o++] = static_cast<char>(extra[e++]);
    s += seek;
    if (s < 0 || s > static_cast<int64_t>(source.size())) return result(kStatusBadData);
  }
  return result(kStatusOk);
}

bool Append(void* context, const unsigned char* data, size_t size) {
  static_cast<Bytes*>(context)->append(reinterpret_cast<const char*>(data), size);
  return true;
}

UPSPatchHeader HeaderOf(const Bytes& patch) {
  UPSPatchHeader header;
  UPS_DecodeHeader(U(patch), &header);
  return header;
}

// Every way of applying `patch`, each with its name and outcome. `body_size`
// is the body given to the in-memory forms (all of it by default).
std::vector<std::pair<std::string, Outcome>> EveryApplier(const Bytes& patch, const Bytes& source,
                                                          size_t body_size = SIZE_MAX) {
  const UPSPatchHeader header = HeaderOf(patch);
  const unsigned char* body = U(patch) + kUPSHeaderSize;
  body_size = std::min(body_size, patch.size() - kUPSHeaderSize);
  std::vector<std::pair<std::string, Outcome>> all;
  Outcome o{0, ""};
  o.status = UPS_ApplyPatchMemory(&header, body, body_size, U(source), Append, &o.output);
  all.emplace_back("memory", o);
  for (int threads : {2, 5}) {
    o = {0, ""};
    o.status = UPS_ApplyPatchMemoryParallel(&header, body, body_size, U(source), threads, Append, &o.output);
    all.emplace_back("parallel " + std::to_string(threads), o);
    o = {0, Bytes(header.dest_size, '\0')};
    size_t made = 0;
    o.status = UPS_ApplyPatchMemoryInto(&header, body, body_size, U(source), threads,
                                        reinterpret_cast<unsigned char*>(o.output.data()), o.output.size(),
                                        &made);
    o.output.resize(made);
    all.emplace_back("into " + std::to_string(threads), o);
  }
  return all;
}

// The file applier on `patch` cut to `size` bytes after the header.
Outcome FromFile(const ScratchDir& dir, const Bytes& patch, const Bytes& source, size_t body_size) {
  const std::string path = dir.Write("p.patch", patch.substr(kUPSHeaderSize, body_size));
  const int fd = open(path.c_str(), O_RDONLY);
  const UPSPatchHeader header = HeaderOf(patch);
  Outcome o{0, ""};
  o.status = UPS_ApplyPatchTo(&header, fd, U(source), Append, &o.output);
  close(fd);
  return o;
}

struct Random {
  std::mt19937 engine;
  explicit Random(uint32_t seed) : engine(seed) {}
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine); }
};

// A valid patch of random triples from `source`: runs of every length from
// none to several pieces, seeks both ways, and its control offsets.
Bytes RandomPatch(const Bytes& source, Random* random, size_t output_goal, std::vector<size_t>* triples) {
  Bytes control, diff, extra;
  size_t pos = 0, made = 0;
  while (made < output_goal) {
    const uint32_t kind = random->Below(8);
    const uint32_t span = kind == 0 ? 0 : kind < 5 ? 1 + random->Below(300) : random->Below(1500000);
    const uint32_t diff_count = std::min<size_t>(span, source.size() - pos);
    const uint32_t extra_count = random->Below(4) == 0 ? random->Below(kind == 7 ? 1200000 : 40) : 0;
    // Mostly zero diff bytes, as where files agree; a cheap generator keeps
    // the sanitized runs short.
    uint32_t x = random->Below(1u << 30);
    size_t at = diff.size();
    diff.resize(at + diff_count);
    for (uint32_t i = 0; i < diff_count; ++i) {
      x = x * 1103515245u + 12345u;
      diff[at + i] = static_cast<char>((x >> 29) == 0 ? x >> 21 : 0);
    }
    at = extra.size();
    extra.resize(at + extra_count);
    for (uint32_t i = 0; i < extra_count; ++i) extra[at + i] = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    pos += diff_count;
    const uint32_t target = random->Below(static_cast<uint32_t>(source.size()) + 1);
    const int32_t seek = static_cast<int32_t>(static_cast<int64_t>(target) - static_cast<int64_t>(pos));
    pos = target;
    triples->push_back(control.size());
    AppendBE32(&control, diff_count);
    AppendBE32(&control, extra_count);
    AppendBE32(&control, static_cast<uint32_t>(seek));
    made += diff_count + extra_count;
  }
  UPSPatchHeader header;
  memcpy(header.magic, kUPSMagic, sizeof header.magic);
  header.source_size = static_cast<uint32_t>(source.size());
  header.source_crc32 = UPS_Crc32(U(source), source.size());
  header.dest_size = static_cast<uint32_t>(made);
  header.control_size = static_cast<uint32_t>(control.size());
  header.diff_size = static_cast<uint32_t>(diff.size());
  header.extra_size = static_cast<uint32_t>(extra.size());
  unsigned char head[kUPSHeaderSize];
  UPS_EncodeHeader(&header, head);
  return Bytes(reinterpret_cast<char*>(head), sizeof head) + control + diff + extra;
}

void ExpectAllAgree(const ScratchDir& dir, const Bytes& patch, const Bytes& source, const std::string& label) {
  const Outcome model = Model(patch, source);
  EXPECT_EQ(FromFile(dir, patch, source, patch.size()), model) << label << ", file";
  for (const auto& [name, outcome] : EveryApplier(patch, source)) {
    EXPECT_EQ(outcome, model) << label << ", " << name;
  }
}

TEST(updater_formats_patch_memory, RandomPatchesSpanningPiecesAgree) {
  ScratchDir dir;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    Random random(seed);
    const Bytes source = NoisyBytes(1500000 + random.Below(1000000), seed);
    std::vector<size_t> triples;
    const Bytes patch = RandomPatch(source, &random, 3 * kUPSPieceSize + random.Below(1000000), &triples);
    ASSERT_EQ(Model(patch, source).status, kStatusOk);
    ExpectAllAgree(dir, patch, source, "seed " + std::to_string(seed));
  }
}

// Each corruption of a field of one triple, at the start, in the middle and
// at the end of the control block: the same bytes before the fault and the
// same status from every applier.
TEST(updater_formats_patch_memory, CorruptionsAgree) {
  ScratchDir dir;
  Random random(99);
  const Bytes source = NoisyBytes(2000000, 5);
  std::vector<size_t> triples;
  const Bytes patch = RandomPatch(source, &random, 2 * kUPSPieceSize + kUPSPieceSize / 2, &triples);
  const struct {
    const char* label;
    size_t field;  // 0 diff count, 4 extra count, 8 seek
    uint32_t value;
  } corruptions[] = {
      {"diff count of 2^32 - 1", 0, 0xFFFFFFFFu},
      {"diff count beyond the source", 0, 2000001},
      {"extra count of 2^32 - 1", 4, 0xFFFFFFFFu},
      {"extra count beyond the block", 4, 0x7FFFFFFFu},
      {"seek of -2^31", 8, 0x80000000u},
      {"seek of 2^31 - 1", 8, 0x7FFFFFFFu},
      {"seek one past the end", 8, 2000001},
  };
  for (const auto& c : corruptions) {
    for (size_t which : {size_t{0}, triples.size() / 2, triples.size() - 1}) {
      Bytes bad = patch;
      const size_t at = kUPSHeaderSize + triples[which] + c.field;
      for (int i = 0; i < 4; ++i) bad[at + i] = static_cast<char>(c.value >> (24 - 8 * i));
      ASSERT_EQ(Model(bad, source).status, kStatusBadData) << c.label;
      ExpectAllAgree(dir, bad, source, std::string(c.label) + " in triple " + std::to_string(which));
    }
  }
}

TEST(updater_formats_patch_memory, EveryTruncationGivesBadDataAndNothing) {
  ScratchDir dir;
  Random random(7);
  const Bytes source = NoisyBytes(3000, 8);
  std::vector<size_t> triples;
  Bytes patch;
  // Short runs only, so that the patch stays small enough to cut everywhere.
  do {
    triples.clear();
    patch = RandomPatch(source, &random, 600, &triples);
  } while (patch.size() > 4000);
  const size_t body = patch.size() - kUPSHeaderSize;
  for (size_t cut = 0; cut < body; ++cut) {
    const Outcome nothing{kStatusBadData, ""};
    ASSERT_EQ(FromFile(dir, patch, source, cut), nothing) << "cut at " << cut;
    for (const auto& [name, outcome] : EveryApplier(patch, source, cut)) {
      ASSERT_EQ(outcome, nothing) << "cut at " << cut << ", " << name;
    }
  }
}

// A writer that refuses piece `refuse` (counting from 0) and keeps the rest.
struct Refusing {
  size_t refuse;
  size_t calls = 0;
  Bytes taken;
};

bool RefuseOne(void* context, const unsigned char* data, size_t size) {
  auto* r = static_cast<Refusing*>(context);
  if (r->calls++ == r->refuse) return false;
  r->taken.append(reinterpret_cast<const char*>(data), size);
  return true;
}

// A valid random patch of about `output` bytes, with its whole output.
struct RandomCase {
  Bytes source, patch, whole;
  UPSPatchHeader header;
  RandomCase(uint32_t seed, size_t source_size, size_t output) : source(NoisyBytes(source_size, seed)) {
    Random random(seed);
    std::vector<size_t> triples;
    patch = RandomPatch(source, &random, output, &triples);
    header = HeaderOf(patch);
    whole = Model(patch, source).output;
  }
};

TEST(updater_formats_patch_memory, RefusedPieceStopsTheOutput) {
  const RandomCase c(3, 2000000, 4 * kUPSPieceSize);
  const Bytes& source = c.source;
  const Bytes& patch = c.patch;
  const UPSPatchHeader& header = c.header;
  const Bytes& whole = c.whole;
  const size_t pieces = (whole.size() + kUPSPieceSize - 1) / kUPSPieceSize;
  for (size_t refuse : {size_t{0}, size_t{2}, pieces - 1}) {
    for (int threads : {1, 4}) {
      Refusing writer{refuse, 0, ""};
      EXPECT_EQ(UPS_ApplyPatchMemoryParallel(&header, U(patch) + kUPSHeaderSize, patch.size() - kUPSHeaderSize,
                                             U(source), threads, RefuseOne, &writer),
                kStatusWrite)
          << "piece " << refuse << ", threads " << threads;
      EXPECT_EQ(writer.calls, refuse + 1);
      EXPECT_EQ(writer.taken, whole.substr(0, refuse * kUPSPieceSize));
    }
  }
}

TEST(updater_formats_patch_memory, BufferTooSmallGivesWriteErrorAndNothing) {
  const RandomCase c(4, 500000, 2 * kUPSPieceSize);
  const Bytes& source = c.source;
  const Bytes& patch = c.patch;
  const UPSPatchHeader& header = c.header;
  const size_t size = c.whole.size();
  Bytes out(size - 1, '#');
  size_t made = 7;
  EXPECT_EQ(UPS_ApplyPatchMemoryInto(&header, U(patch) + kUPSHeaderSize, patch.size() - kUPSHeaderSize,
                                     U(source), 4, reinterpret_cast<unsigned char*>(out.data()), out.size(),
                                     &made),
            kStatusWrite);
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(out, Bytes(size - 1, '#'));
}

}  // namespace

namespace {

// Spoils every byte it is told is done with, and checks that the ranges
// start at their block and reach only further.
struct Spoiler {
  unsigned char* body;  // the caller's copy of the patch's body, which the applier reads
  size_t diff_start, extra_start;
  size_t diff_reach = 0, extra_reach = 0;
  bool ordered = true;
  int calls = 0;
};

void Spoil(void* context, const unsigned char* from, const unsigned char* to) {
  auto* s = static_cast<Spoiler*>(context);
  ++s->calls;
  const size_t start = static_cast<size_t>(from - s->body);
  size_t* reach = start == s->diff_start ? &s->diff_reach : start == s->extra_start ? &s->extra_reach : nullptr;
  const size_t length = static_cast<size_t>(to - from);
  if (!reach || length < *reach) {
    s->ordered = false;
    return;
  }
  for (size_t i = *reach; i < length; ++i) s->body[start + i] ^= 0x5A;
  *reach = length;
}

}  // namespace

// What the appliers say they are done with is never read again: spoiling
// those bytes as soon as they are given back changes no output byte, on
// one thread or several, through the writer or into a buffer.
TEST(updater_formats_patch_memory, BytesGivenBackAreNotReadAgain) {
  const RandomCase c(5, 1500000, 6 * kUPSPieceSize + 12345);
  const UPSPatchHeader& header = c.header;
  for (int threads : {1, 3}) {
    for (bool into : {false, true}) {
      Bytes body = c.patch.substr(kUPSHeaderSize);
      auto* bytes = reinterpret_cast<unsigned char*>(body.data());
      Spoiler spoiler{bytes, header.control_size, size_t{header.control_size} + header.diff_size};
      Bytes out;
      int status;
      if (into) {
        out.assign(c.whole.size(), '\0');
        size_t made = 0;
        status = UPS_ApplyPatchMemoryInto(&header, bytes, body.size(), U(c.source), threads,
                                          reinterpret_cast<unsigned char*>(out.data()), out.size(), &made, Spoil,
                                          &spoiler);
        EXPECT_EQ(made, out.size());
      } else {
        status = UPS_ApplyPatchMemoryParallel(&header, bytes, body.size(), U(c.source), threads, Append, &out,
                                              Spoil, &spoiler);
      }
      const std::string label = std::string(into ? "into" : "writer") + ", threads " + std::to_string(threads);
      EXPECT_EQ(status, kStatusOk) << label;
      EXPECT_TRUE(out == c.whole) << label;
      EXPECT_TRUE(spoiler.ordered) << label;
      EXPECT_GT(spoiler.calls, 2) << label;
      EXPECT_GT(spoiler.diff_reach + spoiler.extra_reach, 0u) << label;
    }
  }
}
