// Patches applied from memory: the in-piece applier against the serial
// one, and whole updates whose patches are kept in memory, mapped from
// their temporary files or past the bound of those kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "actions.h"
#include "item_plan.h"
#include "manifest_reader.h"
#include "patch_pieces.h"
#include "status.h"
#include "update_fixture.h"
#include "update_globals.h"
#include "ups.h"

namespace {

using Log = std::vector<std::string>;

bool Append(void* context, const unsigned char* data, size_t size) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
  return true;
}

// What the serial applier makes of `patch`, read from a file, and its status.
int SerialApply(const Bytes& patch, const Bytes& source, std::string* out) {
  ScratchDir dir;
  const std::string path = dir.Write("p", patch);
  const int fd = open(path.c_str(), O_RDONLY);
  UPSPatchHeader header;
  UPS_DecodeHeader(reinterpret_cast<const unsigned char*>(patch.data()), &header);
  lseek(fd, kUPSHeaderSize, SEEK_SET);
  const int status =
      UPS_ApplyPatchTo(&header, fd, reinterpret_cast<const unsigned char*>(source.data()), Append, out);
  close(fd);
  return status;
}

int PiecesApply(const Bytes& patch, const Bytes& source, int threads, std::string* out) {
  UPSPatchHeader header;
  UPS_DecodeHeader(reinterpret_cast<const unsigned char*>(patch.data()), &header);
  return ApplyPatchInPieces(header, reinterpret_cast<const unsigned char*>(patch.data()) + kUPSHeaderSize,
                            reinterpret_cast<const unsigned char*>(source.data()), threads, Append, out);
}

// A patch of many runs over `source`, some longer than a piece, with
// seeks both ways; `tail` is added as the last triple.
Bytes ManyRuns(const Bytes& source, uint32_t seed, size_t output, std::vector<TestTriple> tail = {}) {
  std::mt19937 random(seed);
  std::vector<TestTriple> triples;
  Bytes diff, extra;
  size_t pos = 0, made = 0;
  while (made < output) {
    const bool longRun = random() % 16 == 0;
    uint32_t d = static_cast<uint32_t>(longRun ? kPatchPieceSize + random() % kPatchPieceSize : random() % 5000);
    d = static_cast<uint32_t>(std::min<size_t>(d, source.size() - pos));
    const uint32_t e = static_cast<uint32_t>(random() % 3 == 0 ? random() % 3000 : 0);
    for (uint32_t i = 0; i < d; ++i) diff.push_back(static_cast<char>(random() % 4 == 0 ? random() : 0));
    for (uint32_t i = 0; i < e; ++i) extra.push_back(static_cast<char>(random()));
    pos += d;
    const size_t to = random() % source.size();
    triples.push_back({d, e, static_cast<int32_t>(static_cast<int64_t>(to) - static_cast<int64_t>(pos))});
    pos = to;
    made += d + e;
  }
  for (const TestTriple& t : tail) {
    triples.push_back(t);
    diff.append(t.diff_count, '\1');
    extra.append(t.extra_count, 'x');
  }
  return BuildPatch(source, triples, diff, extra);
}

// The pieces make the serial applier's bytes and status on every number of
// threads, also for a patch that fails: the bytes before the failure are
// the same.
TEST(updater_patch_pieces, SameBytesAndStatusAsTheSerialApplier) {
  const Bytes source = NoisyBytes(3 << 20, 5);
  const struct {
    const char* name;
    Bytes patch;
  } cases[] = {
      {"many runs", ManyRuns(source, 1, 7 << 20)},
      {"under one piece", ManyRuns(source, 2, 100000)},
      {"one run longer than three pieces", MakeSimplePatch(source, NoisyBytes(3 << 20, 6) + "tail")},
      {"empty control block", BuildPatch(source, {}, "", "")},
      {"seek past the end at last", ManyRuns(source, 3, 5 << 20, {{10, 20, 4 << 20}})},
      {"extra beyond its block", BuildPatch(source, {{2 << 20, 100, 0}}, Bytes(2 << 20, '\2'), "")},
      {"diff beyond the source", BuildPatch(source, {{4 << 20, 0, 0}}, Bytes(4 << 20, '\2'), "")},
      {"seek before the start", BuildPatch(source, {{1 << 20, 5, -(2 << 20)}, {7, 0, 0}},
                                           Bytes((1 << 20) + 7, '\3'), "abcde")},
  };
  for (const auto& c : cases) {
    std::string serial;
    const int serialStatus = SerialApply(c.patch, source, &serial);
    UPSPatchHeader header;
    UPS_DecodeHeader(reinterpret_cast<const unsigned char*>(c.patch.data()), &header);
    const auto* body = reinterpret_cast<const unsigned char*>(c.patch.data()) + kUPSHeaderSize;
    const auto* from = reinterpret_cast<const unsigned char*>(source.data());
    for (const int threads : {1, 3, 4}) {
      std::string pieces;
      EXPECT_EQ(PiecesApply(c.patch, source, threads, &pieces), serialStatus) << c.name << ", " << threads;
      EXPECT_TRUE(pieces == serial) << c.name << ", " << threads << ": " << pieces.size() << " bytes against "
                                    << serial.size();
      // Into a buffer of the size made: the same bytes; a failure, or any
      // other size, is bad data.
      std::string into(serial.size(), '\0');
      auto* out = reinterpret_cast<unsigned char*>(into.data());
      EXPECT_EQ(ApplyPatchInPiecesInto(header, body, from, threads, out, into.size()), serialStatus) << c.name;
      if (serialStatus == kStatusOk) {
        EXPECT_TRUE(into == serial) << c.name << ", " << threads;
      }
      EXPECT_EQ(ApplyPatchInPiecesInto(header, body, from, threads, out, into.size() / 2 + 1),
                into.size() / 2 + 1 == into.size() && serialStatus == kStatusOk ? kStatusOk : kStatusBadData)
          << c.name;
    }
  }
}

// What the first bytes of a patch item declare: the whole patch's size once
// its header is in, nothing for other bytes.
TEST(updater_patch_pieces, PatchItemsDeclareTheirSize) {
  const Bytes patch = MakeSimplePatch("old bytes", "new bytes, more of them");
  const auto* head = reinterpret_cast<const unsigned char*>(patch.data());
  EXPECT_EQ(PatchDeclaredSize(head, patch.size()), patch.size());
  EXPECT_EQ(PatchDeclaredSize(head, kUPSHeaderSize), patch.size());
  EXPECT_EQ(PatchDeclaredSize(head, kUPSHeaderSize - 1), 0u) << "no whole header";
  const Bytes text = "plain text, long enough for a header of either kind";
  EXPECT_EQ(PatchDeclaredSize(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 0u);
}

class updater_patch_memory : public UpdateFixture {
 protected:
  void TearDown() override {
    PatchFile::SetKeptPatchBounds();
    UpdateFixture::TearDown();
  }
};

// A large file patched by a large patch of many runs: the same file whether
// the patch is kept in memory or mapped from its temporary file; a damaged
// one fails with 8 and puts the old file back either way.
TEST_F(updater_patch_memory, LargePatchFromMemoryOrItsFile) {
  const Bytes old = NoisyBytes(3 << 19, 11);
  const Bytes good = ManyRuns(old, 7, 3 << 20);
  const Bytes bad = ManyRuns(old, 7, 3 << 20, {{10, 20, 4 << 20}});
  std::string expected;
  ASSERT_EQ(SerialApply(good, old, &expected), kStatusOk);
  for (const bool kept : {true, false}) {
    for (const bool damaged : {false, true}) {
      PatchFile::SetKeptPatchBounds(kept ? PatchFile::kKeptPatchItemBound : 0,
                                    kept ? PatchFile::kKeptPatchTotalBound : 0);
      Install("f", old);
      Install("g", "old g");
      mItems.clear();
      AddItem("f.patch", damaged ? bad : good);
      AddItem("g", "new g");
      Run("add \"g\"\npatch \"f.patch\" \"f\"\n");
      EXPECT_EQ(StatusText(), damaged ? "failed: 8\n" : "succeeded\n") << kept << damaged;
      EXPECT_TRUE(ReadFile(InstallPath("f")) == (damaged ? old : expected)) << kept << damaged;
      EXPECT_EQ(ReadFile(InstallPath("g")), damaged ? "old g" : "new g") << kept << damaged;
      EXPECT_FALSE(Exists(InstallPath("f.vnt-backup"))) << kept << damaged;
    }
  }
}

// Patches are kept in memory while each fits the item bound and all fit the
// total; the others go to their temporary files, and all apply alike.
TEST_F(updater_patch_memory, KeptPatchesStayWithinTheirBound) {
  std::vector<Bytes> olds, news;
  std::string manifest;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "f" + std::to_string(i);
    olds.push_back(NoisyBytes(i == 2 ? 30000 : 10000, static_cast<uint32_t>(i)));
    news.push_back(NoisyBytes(i == 2 ? 30000 : 10000, static_cast<uint32_t>(i + 10)));
    Install(name, olds.back());
    AddItem(name + ".patch", MakeSimplePatch(olds.back(), news.back()));
    manifest += "patch \"" + name + ".patch\" \"" + name + "\"\n";
  }
  // Room for two patches of 10000 bytes; the third is larger than an item
  // may be.
  PatchFile::SetKeptPatchBounds(20100, 20200);
  ASSERT_TRUE(WriteArchive(UpdatePath("update.upk"), mItems, mStaging.path()));
  ASSERT_EQ(gArchiveReader.Open(UpdatePath("update.upk").c_str()), kStatusOk);
  gSourcePath = mUpdate.path().c_str();
  {
    ScopedCwd cwd(mInstall.path());
    ActionList list;
    ASSERT_EQ(ReadManifest(manifest.data(), &list), kStatusOk);
    ASSERT_EQ(list.Prepare(), kStatusOk);
    std::vector<bool> kept;
    for (Action* a = list.First(); a; a = a->mNext) kept.push_back(static_cast<PatchFile*>(a)->KeptPatch());
    EXPECT_EQ(kept, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(Exists(UpdatePath("0.patch")));
    EXPECT_FALSE(Exists(UpdatePath("1.patch")));
    EXPECT_TRUE(Exists(UpdatePath("2.patch")));
    EXPECT_TRUE(Exists(UpdatePath("3.patch")));
    ASSERT_EQ(list.Execute(), kStatusOk);
    list.Finish(kStatusOk);
  }
  gArchiveReader.Close();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ReadFile(InstallPath("f" + std::to_string(i))) == news[i]) << i;
}

}  // namespace
