#include "tree_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "status.h"

namespace {

// Walks one directory; `relative` is its path below the root ("" for the
// root itself).
class TreeWalker {
 public:
  TreeWalker(const std::string& root, std::vector<TreeEntry>* entries, std::string* error)
      : mRoot(root), mEntries(entries), mError(error) {}
  TreeWalker(const TreeWalker&) = delete;
  TreeWalker& operator=(const TreeWalker&) = delete;

  int Walk(const std::string& relative) {
    const std::string dir_path = relative.empty() ? mRoot : mRoot + "/" + relative;
    DIR* dir = opendir(dir_path.c_str());
    if (!dir) return Fail(dir_path + ": cannot read directory: " + strerror(errno));
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
      errno = 0;
    }
    const int read_errno = errno;
    closedir(dir);
    if (read_errno != 0) return Fail(dir_path + ": cannot read directory: " + strerror(read_errno));

    for (const std::string& name : names) {
      const std::string child = relative.empty() ? name : relative + "/" + name;
      const std::string full = mRoot + "/" + child;
      struct stat st;
      if (lstat(full.c_str(), &st) != 0) return Fail(full + ": cannot examine: " + strerror(errno));
      TreeEntry item;
      item.path = child;
      item.mode = st.st_mode & 07777;
      item.device = st.st_dev;
      item.inode = st.st_ino;
      if (S_ISREG(st.st_mode)) {
        item.size = static_cast<uint64_t>(st.st_size);
        mEntries->push_back(item);
      } else if (S_ISDIR(st.st_mode)) {
        item.is_directory = true;
        mEntries->push_back(item);
        const int status = Walk(child);
        if (status != kStatusOk) return status;
      } else {
        return Fail(full + ": " + KindName(st.st_mode) + " cannot be carried by an update");
      }
    }
    return kStatusOk;
  }

 private:
  static const char* KindName(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device file";
    return "a special file";
  }

  int Fail(const std::string& text) {
    if (mError) *mError = text;
    return kStatusRead;
  }

  const std::string& mRoot;
  std::vector<TreeEntry>* mEntries;
  std::string* mError;
};

}  // namespace

int ScanTree(const std::string& root, std::vector<TreeEntry>* entries, std::string* error) {
  entries->clear();
  struct stat st;
  const bool found = stat(root.c_str(), &st) == 0;
  if (!found || !S_ISDIR(st.st_mode)) {
    if (error) *error = root + ": " + strerror(found ? ENOTDIR : errno);
    return kStatusRead;
  }
  TreeWalker walker(root, entries, error);
  const int status = walker.Walk("");
  if (status != kStatusOk) {
    entries->clear();
    return status;
  }
  std::sort(entries->begin(), entries->end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return kStatusOk;
}
