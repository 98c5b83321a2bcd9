// Items decoded ahead of their turn on worker threads: every extraction
// writes and returns what it would without them, in any order of asking.

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_reader.h"
#include "decode_ahead.h"
#include "status.h"
#include "test_files.h"

namespace {

struct Extracted {
  int status;
  Bytes output;
};

Extracted Extract(ArchiveReader* reader, const std::string& name) {
  FILE* out = tmpfile();
  EXPECT_NE(out, nullptr);
  const int status = reader->ExtractFileToStream(name.c_str(), out);
  Bytes bytes = testsupport::ReadStream(out);
  fclose(out);
  return {status, bytes};
}

Bzip2DecodeOptions Options(int threads, size_t ahead_bound) {
  Bzip2DecodeOptions options;
  options.threads = threads;
  options.ahead_bound = ahead_bound;
  return options;
}

// An archive of many small items, a large one, an empty, a damaged and a
// cut one; each item's name says what it holds.
class DecodeAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<RawItem> items;
    for (int i = 0; i < 24; ++i) {
      const Bytes data = NoisyBytes(static_cast<size_t>(1000 + i * 2000), static_cast<uint32_t>(i)) +
                         Bytes(static_cast<size_t>(i * 3000), 'z');
      items.push_back({"item" + std::to_string(i), Compress(data, 1)});
      mNames.push_back("item" + std::to_string(i));
    }
    items.push_back({"large", Compress(NoisyBytes(700000, 99), 1)});
    items.push_back({"empty", ""});
    Bytes damaged = Compress(NoisyBytes(30000, 5), 1);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    items.push_back({"damaged", damaged});
    const Bytes cut = Compress(NoisyBytes(30000, 6), 1);
    items.push_back({"cut", cut.substr(0, cut.size() - 30)});
    items.push_back({"runs", Compress(Bytes(3000000, 'r'), 9)});  // more than an item may hold
    for (const char* name : {"large", "empty", "damaged", "cut", "runs"}) mNames.push_back(name);
    mPath = mDir.Write("update.upk", BuildArchive(items));

    ArchiveReader serial;
    serial.SetDecodeOptions(Options(1, 0));
    ASSERT_EQ(serial.Open(mPath.c_str()), kStatusOk);
    for (const std::string& name : mNames) mExpected.push_back(Extract(&serial, name));
  }

  // Extracts `order` (indexes of mNames) with `ahead` planned first.
  void ExpectSame(const std::vector<size_t>& ahead, const std::vector<size_t>& order,
                  const Bzip2DecodeOptions& options, const char* label) {
    ArchiveReader reader;
    reader.SetDecodeOptions(options);
    ASSERT_EQ(reader.Open(mPath.c_str()), kStatusOk);
    std::vector<const char*> plan;
    for (const size_t i : ahead) plan.push_back(mNames[i].c_str());
    reader.StartDecodingAhead(plan);
    for (const size_t i : order) {
      const Extracted got = Extract(&reader, mNames[i]);
      EXPECT_EQ(got.status, mExpected[i].status) << label << ": " << mNames[i];
      EXPECT_TRUE(got.output == mExpected[i].output) << label << ": " << mNames[i];
    }
  }

  std::vector<size_t> All() const {
    std::vector<size_t> all;
    for (size_t i = 0; i < mNames.size(); ++i) all.push_back(i);
    return all;
  }

  ScratchDir mDir;
  std::string mPath;
  std::vector<std::string> mNames;
  std::vector<Extracted> mExpected;
};

TEST_F(DecodeAheadTest, ExtractionsAreThoseOfTheSerialReader) {
  ASSERT_EQ(mExpected[mNames.size() - 3].status, kStatusBadData);  // damaged
  ASSERT_EQ(mExpected[mNames.size() - 2].status, kStatusBadData);  // cut
  const std::vector<size_t> all = All();
  ExpectSame(all, all, Options(4, 64 << 20), "in the planned order");
  ExpectSame(all, all, Options(3, 200000), "with little room");
  std::vector<size_t> reversed(all.rbegin(), all.rend());
  ExpectSame(all, reversed, Options(4, 64 << 20), "in the reverse order");
  std::vector<size_t> skipping;
  for (size_t i = 0; i < all.size(); i += 3) skipping.push_back(i);
  ExpectSame(all, skipping, Options(2, 1 << 20), "some never asked for");
  ExpectSame(skipping, all, Options(4, 64 << 20), "some not planned");
  std::vector<size_t> twice = all;
  twice.insert(twice.end(), all.begin(), all.end());
  ExpectSame(all, twice, Options(4, 64 << 20), "each asked for twice");
}

TEST_F(DecodeAheadTest, ClosingWhileWorkersRunLeavesNothingBehind) {
  for (int round = 0; round < 5; ++round) {
    ArchiveReader reader;
    reader.SetDecodeOptions(Options(4, 64 << 20));
    ASSERT_EQ(reader.Open(mPath.c_str()), kStatusOk);
    std::vector<const char*> plan;
    for (const std::string& name : mNames) plan.push_back(name.c_str());
    reader.StartDecodingAhead(plan);
    if (round > 0) {
      const Extracted got = Extract(&reader, mNames[static_cast<size_t>(round)]);
      EXPECT_TRUE(got.output == mExpected[static_cast<size_t>(round)].output);
    }
    reader.Close();  // and the reader's end: nothing more may run
  }
}

// Past the bound in memory, items go to temporary files in the given
// directory and come back whole; where none can be written (no such
// directory, too little room, a write refused past a file size limit) the
// workers wait instead. Either way every item taken is the serial output.
TEST_F(DecodeAheadTest, ItemsPastTheBoundGoToTemporaryFiles) {
  const struct {
    const char* label;
    std::string dir;
    unsigned long long free_room;
    rlim_t file_size_limit;
    bool spills;
  } cases[] = {
      {"room given", mDir.path(), 0, RLIM_INFINITY, true},
      {"no such directory", mDir.File("none"), 0, RLIM_INFINITY, false},
      {"too little room", mDir.path(), ~0ull >> 1, RLIM_INFINITY, false},
      {"writes refused", mDir.path(), 0, 20000, false},
  };
  UpkArchive* archive = upk_open(mPath.c_str());
  ASSERT_NE(archive, nullptr);
  std::vector<const UpkItem*> plan;
  for (const std::string& name : mNames) plan.push_back(upk_find_item(archive, name.c_str()));
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  for (const auto& c : cases) {
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = c.file_size_limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int taken = 0;
    int spilled = 0;
    {
      DecodeAhead ahead(mPath, plan, 4, 400000, {c.dir, size_t{1} << 30, c.free_room});
      // The workers pass the bound before anything is taken.
      const int most_ms = c.spills ? 10000 : 100;
      for (int ms = 0; ms < most_ms && ahead.SpilledItems() == 0; ++ms) usleep(1000);
      for (size_t i = 0; i < plan.size(); ++i) {
        std::vector<char> bytes;
        if (!ahead.Take(plan[i], &bytes)) continue;
        ++taken;
        EXPECT_EQ(mExpected[i].status, kStatusOk) << c.label << ": " << mNames[i];
        EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == mExpected[i].output) << c.label << ": " << mNames[i];
      }
      spilled = ahead.SpilledItems();
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    EXPECT_GT(taken, 0) << c.label;
    EXPECT_EQ(spilled > 0, c.spills) << c.label;
    EXPECT_EQ(testsupport::ListDir(mDir.path()).size(), 1u) << c.label << ": only the archive";
  }
  signal(SIGXFSZ, SIG_DFL);
  upk_close(archive);
}

// An item whose first bytes declare more output than an item may hold is
// left to the caller (whose extraction is the same), one that declares
// nothing is decoded ahead as before.
TEST_F(DecodeAheadTest, ItemsThatDeclareTooMuchAreLeftToTheCaller) {
  UpkArchive* archive = upk_open(mPath.c_str());
  ASSERT_NE(archive, nullptr);
  std::vector<const UpkItem*> plan;
  for (const std::string& name : mNames) plan.push_back(upk_find_item(archive, name.c_str()));
  for (const unsigned long long declared : {0ull, ~0ull}) {
    int taken = 0;
    {
      DecodeAhead ahead(mPath, plan, 4, 64 << 20, {}, nullptr,
                        [declared](const unsigned char*, size_t) { return declared; });
      usleep(200000);  // time for the workers, which a loaded machine may not give
      for (size_t i = 0; i < plan.size(); ++i) {
        std::vector<char> bytes;
        if (!ahead.Take(plan[i], &bytes)) continue;
        ++taken;
        EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == mExpected[i].output) << mNames[i];
      }
    }
    EXPECT_TRUE(declared == 0 || taken == 0) << taken;
    ArchiveReader reader;
    reader.SetDecodeOptions(Options(4, 64 << 20));
    ASSERT_EQ(reader.Open(mPath.c_str()), kStatusOk);
    std::vector<const char*> names;
    for (const std::string& name : mNames) names.push_back(name.c_str());
    reader.StartDecodingAhead(names, [declared](const unsigned char*, size_t) { return declared; });
    for (size_t i = 0; i < mNames.size(); ++i) {
      const Extracted got = Extract(&reader, mNames[i]);
      EXPECT_EQ(got.status, mExpected[i].status) << mNames[i];
      EXPECT_TRUE(got.output == mExpected[i].output) << mNames[i];
    }
  }
  upk_close(archive);
}

TEST_F(DecodeAheadTest, OneThreadDecodesNothingAhead) {
  const std::vector<size_t> all = All();
  ExpectSame(all, all, Options(1, 64 << 20), "one thread");
}

}  // namespace
