/*
 * Keeps one open folder for each device that noted paths lie on, and syncs the devices through
 * those descriptors. mDevices and mFds grow in step, so an index means the same file system in
 * both.
 */
#include "file_systems_touched.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_system.h"

void FileSystemsTouched::Note(const std::string& path) {
  std::string dir = path;
  for (;;) {
    const size_t slash = dir.rfind('/');
    // With only a present, a/b/c climbs to a/b, whose stat fails, then to a, whose device counts.
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    if (!mDirs.insert(dir).second) return;  // this folder, and those above it, are known
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
      if (std::find(mDevices.begin(), mDevices.end(), st.st_dev) != mDevices.end()) return;
      const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return;
      mDevices.push_back(st.st_dev);
      mFds.push_back(fd);
      return;
    }
    if (dir == "." || dir == "/") return;
  }
}

int FileSystemsTouched::SyncAll(int fd) {
  struct stat own;
  const bool known = fstat(fd, &own) == 0;
  int result = gFileSystem->SyncFs(fd);
  int error = result == 0 ? 0 : errno;
  for (size_t i = 0; i < mFds.size(); ++i) {
    // Already synced through fd; when fstat failed nothing is skipped, and that device may be
    // synced twice.
    if (known && mDevices[i] == own.st_dev) continue;
    if (gFileSystem->SyncFs(mFds[i]) != 0 && result == 0) {
      result = -1;
      error = errno;
    }
  }
  errno = error;
  return result;
}

void FileSystemsTouched::Clear() {
  for (const int fd : mFds) close(fd);
  mFds.clear();
  mDevices.clear();
  mDirs.clear();
}
