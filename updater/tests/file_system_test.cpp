// The limited write stream of the file-system seam: it writes in large
// pieces, yet a limit or a full disk stops it at the byte where a stream of
// small pieces stopped, and leaves the same bytes.

#include "file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bzip2_decoder.h"
#include "faulty_file_system.h"
#include "thread_annotations/mutex.h"
#include "update_fixture.h"

namespace {

constexpr long long kMiB = 1 << 20;

// A file much larger than the stream's buffer, not a multiple of any piece.
const Bytes& Content() {
  static const Bytes content = NoisyBytes(5 * kMiB + 1234, 25);
  return content;
}

// Counts the writes that reach each file through the seam, and their sizes.
class CountingFileSystem : public FileSystem {
 public:
  CountingFileSystem() : mPrevious(gFileSystem) { gFileSystem = this; }
  ~CountingFileSystem() override { gFileSystem = mPrevious; }

  ssize_t Write(int fd, const void* data, size_t size) override EXCLUDES(mMutex) {
    const std::string path = PathOfDescriptor(fd);
    orvex::MutexLock lock(mMutex);
    mWrites.push_back({path, size});
    return mPrevious->Write(fd, data, size);
  }
  // The sizes of the writes to files whose path ends with `suffix`.
  std::vector<size_t> SizesTo(const std::string& suffix) EXCLUDES(mMutex) {
    orvex::MutexLock lock(mMutex);
    std::vector<size_t> sizes;
    for (const auto& write : mWrites) {
      const std::string& path = write.first;
      if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        sizes.push_back(write.second);
    }
    return sizes;
  }

 private:
  FileSystem* mPrevious;
  orvex::Mutex mMutex;
  std::vector<std::pair<std::string, size_t>> mWrites GUARDED_BY(mMutex);
};

// How the bytes are handed to the stream.
enum class Feed { kWhole, kDecoderBlocks, kSmallWrites };

// Writes `bytes` into `stream` as `feed` says: false once a write fails.
bool FeedStream(FILE* stream, const Bytes& bytes, Feed feed) {
  if (feed == Feed::kWhole) return WriteDecoded(stream, bytes.data(), bytes.size());
  const size_t piece = feed == Feed::kDecoderBlocks ? 900000 : 1000;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t size = std::min(piece, bytes.size() - at);
    const bool written = feed == Feed::kDecoderBlocks ? WriteDecoded(stream, bytes.data() + at, size)
                                                      : fwrite(bytes.data() + at, size, 1, stream) == 1;
    if (!written) return false;
  }
  return true;
}

struct Outcome {
  bool ok;
  bool limitHit;
  Bytes onDisk;
};

// Writes `bytes` to a new file through a limited stream.
Outcome WriteLimited(const std::string& path, const Bytes& bytes, unsigned long long limit, Feed feed) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  Outcome outcome{false, false, {}};
  FILE* stream = OpenLimitedWriteStream(fd, limit, &outcome.limitHit);
  EXPECT_NE(stream, nullptr);
  outcome.ok = FeedStream(stream, bytes, feed);
  if (fclose(stream) != 0) outcome.ok = false;
  outcome.onDisk = ReadFile(path);
  return outcome;
}

// The stream of small pieces the limit was first made for: a buffer of
// BUFSIZ, and a writer that refuses each piece that would pass the limit.
struct PieceLimit {
  unsigned long long left;
  Bytes written;
};

ssize_t RefusePiecesPastTheLimit(void* cookie, const char* data, size_t size) {
  auto* limit = static_cast<PieceLimit*>(cookie);
  if (size > limit->left) return 0;
  limit->left -= size;
  limit->written.append(data, size);
  return static_cast<ssize_t>(size);
}

Bytes WrittenInSmallPieces(const Bytes& bytes, unsigned long long limit) {
  PieceLimit cookie{limit, {}};
  cookie_io_functions_t functions = {};
  functions.write = RefusePiecesPastTheLimit;
  FILE* stream = fopencookie(&cookie, "w", functions);
  EXPECT_NE(stream, nullptr);
  for (size_t at = 0; at < bytes.size(); at += BUFSIZ) {
    if (fwrite(bytes.data() + at, std::min<size_t>(BUFSIZ, bytes.size() - at), 1, stream) != 1) break;
  }
  fclose(stream);
  return cookie.written;
}

// Limits below, at and across the edges of a small piece and of the large
// buffer, deep inside the file and at its end: whichever way the bytes come,
// the file holds what the stream of small pieces wrote, and a write fails
// exactly when the file does not fit.
TEST(updater_file_system, LimitStopsALargeFileAtTheByteOfSmallPieces) {
  const Bytes& content = Content();
  const unsigned long long size = content.size();
  const unsigned long long limits[] = {0,       1,        BUFSIZ - 1, BUFSIZ,   BUFSIZ + 1, kMiB - 1, kMiB,
                                       kMiB + 1, 3 * kMiB + 5000, size - 1, size,       size + 1};
  ScratchDir dir;
  for (const unsigned long long limit : limits) {
    const Bytes expected = WrittenInSmallPieces(content, limit);
    EXPECT_EQ(expected.size(), size <= limit ? size : limit / BUFSIZ * BUFSIZ) << limit;
    for (const Feed feed : {Feed::kWhole, Feed::kDecoderBlocks, Feed::kSmallWrites}) {
      const std::string label = "limit " + std::to_string(limit) + ", feed " + std::to_string(static_cast<int>(feed));
      const Outcome outcome = WriteLimited(dir.File("out"), content, limit, feed);
      EXPECT_EQ(outcome.ok, size <= limit) << label;
      EXPECT_EQ(outcome.limitHit, size > limit) << label;
      EXPECT_EQ(outcome.onDisk.size(), expected.size()) << label;
      EXPECT_TRUE(outcome.onDisk == expected) << label;
    }
  }
}

// A disk that fills stops the write at its last byte, as it did for small
// pieces, and that is not the limit's doing.
TEST(updater_file_system, FullDiskStopsALargeFileWhereTheDiskFills) {
  const Bytes& content = Content();
  ScratchDir dir;
  for (const long long budget : {0ll, 1ll, 8191ll, kMiB, kMiB + 7, 3 * kMiB + 5000}) {
    FaultyFileSystem disk;
    disk.FailWritesAfter(budget, dir.File("out"));
    const Outcome outcome = WriteLimited(dir.File("out"), content, ~0ull, Feed::kWhole);
    EXPECT_FALSE(outcome.ok) << budget;
    EXPECT_FALSE(outcome.limitHit) << budget;
    EXPECT_TRUE(outcome.onDisk == content.substr(0, static_cast<size_t>(budget))) << budget;
  }
  // The disk fills before the limit would have stopped the stream: the disk's
  // byte, and no limit hit.
  FaultyFileSystem disk;
  disk.FailWritesAfter(kMiB + 7, dir.File("out"));
  const Outcome outcome = WriteLimited(dir.File("out"), content, 3 * kMiB, Feed::kWhole);
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(outcome.limitHit);
  EXPECT_EQ(outcome.onDisk.size(), kMiB + 7);
}

// Streams open at the same time, one after another and on other threads
// each keep their own bytes (the buffer of a closed stream serves the next).
TEST(updater_file_system, StreamsOpenAtOnceKeepTheirOwnBytes) {
  ScratchDir dir;
  auto open_stream = [&dir](const std::string& name) {
    const int fd = open(dir.File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    return OpenLimitedWriteStream(fd, ~0ull, nullptr);
  };
  const Bytes a = NoisyBytes(3 * kMiB + 11, 1), b = NoisyBytes(2 * kMiB + 5, 2);
  for (int round = 0; round < 2; ++round) {
    FILE* first = open_stream("a");
    FILE* second = open_stream("b");
    for (size_t at = 0; at < a.size(); at += 700000) {
      ASSERT_TRUE(WriteDecoded(first, a.data() + at, std::min<size_t>(700000, a.size() - at)));
      if (at < b.size()) {
        ASSERT_TRUE(WriteDecoded(second, b.data() + at, std::min<size_t>(700000, b.size() - at)));
      }
    }
    std::thread other([&] {
      FILE* third = open_stream("c");
      EXPECT_TRUE(WriteDecoded(third, b.data(), b.size()));
      EXPECT_EQ(fclose(third), 0);
    });
    other.join();
    EXPECT_EQ(fclose(first), 0);
    EXPECT_EQ(fclose(second), 0);
    EXPECT_TRUE(ReadFile(dir.File("a")) == a) << round;
    EXPECT_TRUE(ReadFile(dir.File("b")) == b) << round;
    EXPECT_TRUE(ReadFile(dir.File("c")) == b) << round;
  }
}

class updater_file_system_update : public UpdateFixture {};

// The files an update adds reach the disk in writes of 1 MiB, and a file
// smaller than that in one write.
TEST_F(updater_file_system_update, AddedFilesAreWrittenInFewLargeWrites) {
  AddItem("big", Content());
  AddItem("small", NoisyBytes(300000, 3));
  CountingFileSystem counter;
  Run("add \"big\"\nadd \"small\"\n");
  ASSERT_EQ(StatusText(), "succeeded\n");
  ASSERT_TRUE(ReadFile(InstallPath("big")) == Content());
  const std::vector<size_t> big = counter.SizesTo("/big");
  ASSERT_EQ(big.size(), 6u);
  for (size_t i = 0; i + 1 < big.size(); ++i) EXPECT_EQ(big[i], kMiB) << i;
  EXPECT_EQ(big.back(), 1234u);
  EXPECT_EQ(counter.SizesTo("/small"), std::vector<size_t>{300000});
}

}  // namespace
