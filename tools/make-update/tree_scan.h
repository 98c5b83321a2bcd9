#ifndef make_update_tree_scan_h__
#define make_update_tree_scan_h__

// Listing of an installation tree.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// One regular file, directory or symbolic link below the root. Copyable
// value.
struct TreeEntry {
  std::string path;  // relative to the root, "/" separators
  bool is_directory = false;
  bool is_link = false;
  std::string link_target;  // links only: the target as the link holds it
  mode_t mode = 0;     // permission bits (07777)
  uint64_t size = 0;   // files only
  dev_t device = 0;    // identity of the file or directory
  ino_t inode = 0;
};

// Lists every file, directory and symbolic link below the directory `root`,
// sorted by path byte by byte (links are not followed). A link whose target
// is absolute or leads out of the tree (link_target.h), devices, FIFOs and
// sockets cannot be carried by an update and are refused. Returns an updater status code: kStatusOk, or
// kStatusRead with a one-line reason naming the path in `*error`.
int ScanTree(const std::string& root, std::vector<TreeEntry>* entries, std::string* error);

#endif  // make_update_tree_scan_h__
