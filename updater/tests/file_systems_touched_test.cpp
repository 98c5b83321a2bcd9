// The file systems synced when an update is made durable: the root's and
// every other one a file of the update lies on, each once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_system.h"
#include "file_systems_touched.h"
#include "test_support.h"

namespace {

struct CountingFileSystem : FileSystem {
  std::vector<dev_t> synced;
  int SyncFs(int fd) override {
    struct stat st;
    if (fstat(fd, &st) == 0) synced.push_back(st.st_dev);
    return FileSystem::SyncFs(fd);
  }
};

dev_t DeviceOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST(updater_file_systems, EachFileSystemWrittenIsSyncedOnce) {
  ScratchDir root;
  // tmpfs: another file system than most scratch folders. Nothing is made
  // in it but the folder itself.
  char otherDir[] = "/dev/shm/updater-fs-XXXXXX";
  if (!mkdtemp(otherDir)) GTEST_SKIP() << "no /dev/shm";
  const std::string other = otherDir;
  if (DeviceOf(root.path()) == DeviceOf(other)) {
    rmdir(otherDir);
    GTEST_SKIP() << "one file system only";
  }
  CountingFileSystem counting;
  FileSystem* const plain = gFileSystem;
  gFileSystem = &counting;
  {
    FileSystemsTouched touched;
    touched.Note(root.File("a/b/new-file"));  // folders still to be made: their parent's
    touched.Note(root.File("c"));
    touched.Note(other + "/d/e");
    touched.Note(other + "/f");
    const int fd = open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(touched.SyncAll(fd), 0);
    close(fd);
  }
  gFileSystem = plain;
  EXPECT_EQ(counting.synced, (std::vector<dev_t>{DeviceOf(root.path()), DeviceOf(other)}));
  rmdir(otherDir);
}

}  // namespace
