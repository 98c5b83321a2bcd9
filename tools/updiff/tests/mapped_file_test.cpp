// The mapped input of `updiff --apply`, and its guard against a mapped file
// that another process cuts short.

#include "mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "status.h"
#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"

using namespace testsupport;

namespace {

// Checks MappedFile on real files in a scratch directory. One object is reopened over a long file,
// an empty file, a directory and a missing path; then a death test truncates a mapped file and
// reads it, and the parent checks the child's exit code, its message and the removed output.
TEST(updiff_mapped_file, MapsTheWholeFileWithReadFileBytesChecks) {
  ScratchDir dir;
  // With "end" appended the file has 70003 bytes, 17 pages of 4096 plus 371, so the marker lies in
  // a partly filled last page.
  const std::string text(70000, 'x');
  ASSERT_TRUE(WriteFile(dir / "file", text + "end", 0640));
  ASSERT_TRUE(WriteFile(dir / "empty", ""));
  MappedFile file;
  mode_t mode = 0;
  std::string error;
  ASSERT_EQ(file.Open(dir / "file", &mode, &error), kStatusOk) << error;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), text + "end");
  EXPECT_EQ(mode, 0640u);
  ASSERT_EQ(file.Open(dir / "empty", nullptr, &error), kStatusOk) << error;
  EXPECT_EQ(file.size(), 0u);
  EXPECT_EQ(file.Open(dir.path(), nullptr, &error), kStatusRead);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_EQ(file.Open(dir / "missing", nullptr, &error), kStatusRead);
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// Reads a mapped file after cutting it short under a guard: the one-line
// failure, status 1, and the unfinished output removed.
void ReadAfterTheFileIsCut(const std::string& path, const std::string& output) {
  MappedFile file;
  std::string error;
  // Setup failures exit with 3 or 4, so they cannot pass for the guard's status 1.
  if (file.Open(path, nullptr, &error) != kStatusOk) _exit(3);
  const TruncationGuard guard;
  TruncationGuard::RemoveOnFault(output);
  if (truncate(path.c_str(), 0) != 0) _exit(4);
  // No page is backed once the length is 0, so this read raises SIGBUS; volatile keeps the
  // compiler from dropping it.
  volatile unsigned char sink = file.data()[file.size() - 1];
  (void)sink;
  _exit(0);
}

TEST(updiff_mapped_file, FileCutShortWhileMappedEndsWithOneLine) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFile(dir / "old", std::string(3 * 4096 + 10, 'o')));
  ASSERT_TRUE(WriteFile(dir / "out.tmp", "unfinished"));
  // The child shares the file system, so the parent can see below that the output is gone.
  EXPECT_EXIT(ReadAfterTheFileIsCut(dir / "old", dir / "out.tmp"), testing::ExitedWithCode(1),
              "^updiff: a file was cut short while it was read\n$");
  EXPECT_NE(access((dir / "out.tmp").c_str(), F_OK), 0) << "the unfinished output is removed";
}

}  // namespace
