/*
 * Turns a directory tree into a sorted map of relative path to text, so that two states compare
 * with a plain ==. Walk recurses into directories and adds to one shared map, whose ordering hides
 * the order readdir happens to give. Entries that cannot be opened or examined are left out
 * without an error.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "test_support.h"
#include "tree_snapshot.h"

namespace {

void Walk(const std::string& root, const std::string& prefix, const std::vector<std::string>& skip,
          TreeSnapshot* tree) {
  DIR* dir = opendir((root + "/" + prefix).c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Only the top level has an empty prefix: skipping "a" still records "b/a".
    if (prefix.empty() && std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    const std::string rel = prefix.empty() ? name : prefix + "/" + name;
    const std::string full = root + "/" + rel;
    struct stat info;
    // lstat does not follow links, so a link to a parent directory cannot cause endless recursion.
    if (lstat(full.c_str(), &info) != 0) continue;
    const std::string bits = std::to_string(info.st_mode & 07777);
    if (S_ISDIR(info.st_mode)) {
      (*tree)[rel] = "dir " + bits;
      Walk(root, rel, skip, tree);
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      const ssize_t length = readlink(full.c_str(), target, sizeof target);
      (*tree)[rel] = "link " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
    } else {
      (*tree)[rel] = "file " + bits + " " + ReadFile(full);
    }
  }
  closedir(dir);
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root, const std::vector<std::string>& skip) {
  TreeSnapshot tree;
  Walk(root, "", skip, &tree);
  return tree;
}
