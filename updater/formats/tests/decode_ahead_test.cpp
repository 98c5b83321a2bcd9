// Items decoded ahead of their turn on worker threads: every extraction
// writes and returns what it would without them, in any order of asking.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_reader.h"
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
  rewind(out);
  Bytes bytes;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, out)) > 0) bytes.append(buffer, got);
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

TEST_F(DecodeAheadTest, OneThreadDecodesNothingAhead) {
  const std::vector<size_t> all = All();
  ExpectSame(all, all, Options(1, 64 << 20), "one thread");
}

}  // namespace
