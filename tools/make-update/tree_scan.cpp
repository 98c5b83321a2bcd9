/*
 * Lists an installation tree as a flat, sorted vector of entries and stops at the first thing an
 * update cannot carry. ScanTree checks the root and hands it to a TreeWalker, which goes down
 * depth first and appends to the caller's vector as it goes. Links are recorded by their target
 * text and not followed. A failure at any depth puts its reason in the shared error string and its
 * status is passed up unchanged, after which ScanTree drops the partial list.
 */
#include "tree_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link_target.h"
#include "status.h"

namespace {

// Walks one directory; `relative` is its path below the root ("" for the
// root itself).
class TreeWalker {
 public:
  // Only a reference to the root string is kept, so that string has to outlive the walker.
  TreeWalker(const std::string& root, std::vector<TreeEntry>* entries, std::string* error)
      : mRoot(root), mEntries(entries), mError(error) {}
  ~TreeWalker() {
    if (mRootFd >= 0) close(mRootFd);
  }
  TreeWalker(const TreeWalker&) = delete;
  TreeWalker& operator=(const TreeWalker&) = delete;

  // Names are collected and the directory is closed before any child is visited, so the recursion
  // holds at most one directory stream open however deep the tree is.
  int Walk(const std::string& relative) {
    const std::string dir_path = relative.empty() ? mRoot : mRoot + "/" + relative;
    DIR* dir = opendir(dir_path.c_str());
    if (!dir) return Fail(dir_path + ": cannot read directory: " + strerror(errno));
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call, because the work done between calls may change it.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
      errno = 0;
    }
    // Saved before closedir, which may overwrite errno.
    const int read_errno = errno;
    closedir(dir);
    if (read_errno != 0) return Fail(dir_path + ": cannot read directory: " + strerror(read_errno));

    for (const std::string& name : names) {
      const std::string child = relative.empty() ? name : relative + "/" + name;
      const std::string full = mRoot + "/" + child;
      struct stat st;
      // With lstat a link is seen as a link; stat would report its target, and a link to a
      // directory would then be walked into.
      if (lstat(full.c_str(), &st) != 0) return Fail(full + ": cannot examine: " + strerror(errno));
      TreeEntry item;
      item.path = child;
      item.mode = st.st_mode & 07777;
      item.device = st.st_dev;
      item.inode = st.st_ino;
      if (S_ISREG(st.st_mode)) {
        item.size = static_cast<uint64_t>(st.st_size);
        mEntries->push_back(item);
      } else if (S_ISLNK(st.st_mode)) {
        const int status = ReadLink(full, &item);
        if (status != kStatusOk) return status;
        mEntries->push_back(item);
      } else if (S_ISDIR(st.st_mode)) {
        item.is_directory = true;
        // The directory gets an entry of its own ahead of its contents, so empty directories show
        // up in the list as well.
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
  // The link's target, refused when it leaves the tree.
  int ReadLink(const std::string& full, TreeEntry* item) {
    // readlink neither terminates the text nor reports that it was cut. It may fill
    // kMaxLinkTargetLength + 1 bytes here, so a target one byte over the limit still gives a
    // length above it, and the last byte is left for the NUL.
    char target[kMaxLinkTargetLength + 2];
    const ssize_t length = readlink(full.c_str(), target, sizeof target - 1);
    if (length < 0) return Fail(full + ": cannot read the symbolic link: " + strerror(errno));
    target[length] = '\0';
    if (mRootFd < 0) mRootFd = open(mRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const LinkTargetFault fault = static_cast<size_t>(length) > kMaxLinkTargetLength
                                      ? LinkTargetFault::kTooLong
                                      : CheckLinkTarget(mRootFd, item->path.c_str(), target);
    if (fault != LinkTargetFault::kNone) {
      return Fail(full + ": a symbolic link cannot be carried by an update: " + LinkTargetFaultText(fault));
    }
    item->is_link = true;
    item->link_target = target;
    return kStatusOk;
  }

  static const char* KindName(mode_t mode) {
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
  int mRootFd = -1;  // opened at the first link
};

}  // namespace

int ScanTree(const std::string& root, std::vector<TreeEntry>* entries, std::string* error) {
  entries->clear();
  struct stat st;
  // Unlike the entries below it, the root is examined with stat, so it may itself be a symbolic
  // link to a directory.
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
  // Readdir gives no useful order. Sorting by whole paths can separate a directory from its
  // contents: a-b comes between a and a/b, because '-' sorts before '/'.
  std::sort(entries->begin(), entries->end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return kStatusOk;
}
