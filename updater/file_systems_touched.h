#ifndef updater_file_systems_touched_h__
#define updater_file_systems_touched_h__

// The file systems an update writes to besides the one of the installation
// root (a folder of the installation may be another mount), so that making
// the update durable syncs each of them, not only the root's. Each
// directory is looked at once: the device of the nearest existing folder
// on a path's way (a folder still to be made lies on its parent's file
// system). Used by the update thread alone.

#include <sys/types.h>

#include <string>
#include <unordered_set>
#include <vector>

class FileSystemsTouched {
 public:
  FileSystemsTouched() = default;
  ~FileSystemsTouched() { Clear(); }
  FileSystemsTouched(const FileSystemsTouched&) = delete;
  FileSystemsTouched& operator=(const FileSystemsTouched&) = delete;

  // Notes the file system that holds `path` (relative to the working
  // directory, or absolute).
  void Note(const std::string& path);

  // Syncs the file system of `fd` and every other one noted, through
  // gFileSystem: 0, or -1 with errno of the first failure (the others are
  // still synced).
  int SyncAll(int fd);

  // Forgets what was noted.
  void Clear();

 private:
  std::unordered_set<std::string> mDirs;  // looked at already
  std::vector<dev_t> mDevices;
  std::vector<int> mFds;  // an open folder on each device
};

#endif  // updater_file_systems_touched_h__
