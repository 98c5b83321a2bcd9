#ifndef updater_tests_tree_snapshot_h__
#define updater_tests_tree_snapshot_h__

// Everything below a directory, for "nothing changed" checks: each path
// with its kind, bits and bytes, or a link with its target.

#include <map>
#include <vector>
#include <string>

using TreeSnapshot = std::map<std::string, std::string>;

// Paths relative to `root`; names in `skip` (at the top) are left out.
TreeSnapshot SnapshotTree(const std::string& root, const std::vector<std::string>& skip = {});

#endif  // updater_tests_tree_snapshot_h__
