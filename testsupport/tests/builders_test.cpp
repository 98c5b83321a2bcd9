// The test-support library's input builders and small process helpers:
// bytes, bzip2 streams, reading a stream back, the working directory
// changed for a while and measured runs.
#include <bzlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/bytes.h"
#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scoped_cwd.h"
#include "testsupport/scratch_dir.h"

namespace testsupport {
namespace {

TEST(BytesTest, BigEndianWordsPutTheMostSignificantByteFirst) {
  const struct {
    uint32_t value;
    std::string bytes;
  } cases[] = {
      {0, std::string(4, '\0')},
      {0x01020304, "\x01\x02\x03\x04"},
      {0xfffffffe, "\xff\xff\xff\xfe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BE32(c.value), c.bytes) << c.value;
    // Starting with a byte in place shows that the word is appended and does not replace the
    // string.
    std::string out = "x";
    AppendBE32(&out, c.value);
    EXPECT_EQ(out, "x" + c.bytes) << c.value;
  }
}

TEST(BytesTest, NoiseIsTheSameForASeedAndDoesNotCompress) {
  EXPECT_EQ(NoisyBytes(1000, 7), NoisyBytes(1000, 7));
  EXPECT_NE(NoisyBytes(1000, 7), NoisyBytes(1000, 8));
  EXPECT_EQ(NoisyBytes(0, 7), "");
  // Bytes with an easy pattern would shrink far below 90 percent of their length.
  EXPECT_GT(Compress(NoisyBytes(100000, 1)).size(), 90000u);
}

// The extra byte keeps the buffer pointer non-null for a size of 0, which libbz2 needs. A failure
// comes back as text that equals none of the expected values, so the comparison shows it.
std::string Decompress(const std::string& stream, size_t size) {
  std::vector<char> out(size + 1);
  unsigned int out_size = static_cast<unsigned int>(out.size());
  const int rv = BZ2_bzBuffToBuffDecompress(out.data(), &out_size, const_cast<char*>(stream.data()),
                                            static_cast<unsigned int>(stream.size()), 0, 0);
  return rv == BZ_OK ? std::string(out.data(), out_size) : "decompress failed";
}

TEST(BytesTest, CompressMakesABzip2StreamOfTheLevelAsked) {
  // Noise that hardly shrinks is followed by a long run that shrinks to almost nothing, so both
  // extremes go through one stream.
  const std::string text = NoisyBytes(5000, 3) + std::string(20000, 'a');
  for (int level : {1, 9}) {
    const std::string stream = Compress(text, level);
    // A bzip2 stream starts with "BZh" and the digit of its level, which shows that the level was
    // passed on.
    EXPECT_EQ(stream.substr(0, 4), "BZh" + std::to_string(level));
    EXPECT_EQ(Decompress(stream, text.size()), text) << "level " << level;
  }
  EXPECT_EQ(Decompress(Compress(""), 0), "");
}

TEST(FilesTest, ReadStreamGivesAllFromTheStartAndLeavesTheStreamOpen) {
  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  const std::string big = NoisyBytes(200000, 5);  // more than one buffer's worth
  ASSERT_EQ(fwrite(big.data(), 1, big.size(), stream), big.size());
  // With a buffer of 65536 bytes this takes three full reads and one of 3392.
  EXPECT_EQ(ReadStream(stream), big);
  ASSERT_GE(fputs("more", stream), 0) << "still writable";
  // The first call left the stream at its end, so the new text lands behind the old, and the
  // second call has to rewind again.
  EXPECT_EQ(ReadStream(stream), big + "more");
  fclose(stream);
}

TEST(FilesTest, PathOfDescriptorNamesTheOpenFile) {
  ScratchDir dir;
  const std::string path = dir.Write("named", "x");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The kernel names the file with links resolved, so this needs a scratch path free of symbolic
  // links.
  EXPECT_EQ(PathOfDescriptor(fd), path);
  close(fd);
  EXPECT_EQ(PathOfDescriptor(-1), "");
}

std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(ScopedCwdTest, ChangesTheWorkingDirectoryWhileAlive) {
  ScratchDir dir;
  const std::string before = CurrentDirectory();
  {
    ScopedCwd cwd(dir.path());
    EXPECT_EQ(CurrentDirectory(), dir.path());
  }
  EXPECT_EQ(CurrentDirectory(), before);
}

TEST(RunMeasuredTest, GivesTheStatusAndThePeakMemoryInTheFolderAsked) {
  ScratchDir dir;
  long peak = 0;
  EXPECT_EQ(RunMeasured("echo hidden; touch here", dir.path(), &peak), 0);
  EXPECT_GT(peak, 0);
  EXPECT_TRUE(Exists(dir / "here")) << "run in the folder given";
  EXPECT_EQ(RunMeasured("exit 3", dir.path(), &peak), 3);
  // $$ is the shell's own process id. Were only a child of the shell killed, the shell would exit
  // normally with 137 instead.
  EXPECT_EQ(RunMeasured("kill -9 $$", dir.path(), &peak), -1) << "a signal gives -1";
  // The child cannot enter the folder, so the command is not run at all.
  EXPECT_EQ(RunMeasured("true", dir / "missing", &peak), 127);
}

}  // namespace
}  // namespace testsupport
