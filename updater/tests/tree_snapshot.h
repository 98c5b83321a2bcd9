#ifndef UPDATER_TESTS_TREE_SNAPSHOT_H
#define UPDATER_TESTS_TREE_SNAPSHOT_H

// Everything below a directory, for "nothing changed" checks: each path
// with its kind, bits and bytes, or a link with its target.

#include <map>
#include <vector>
#include <string>

using TreeSnapshot = std::map<std::string, std::string>;

// Paths relative to `root`; names in `skip` (at the top) are left out.
TreeSnapshot SnapshotTree(const std::string& root, const std::vector<std::string>& skip = {});

#endif  // UPDATER_TESTS_TREE_SNAPSHOT_H
