#ifndef make_update_optional_paths_h__
#define make_update_optional_paths_h__

// Files that may be missing on some installations (optional components).
//
// Each entry is a relative path naming a file or a directory. A file is
// optional when its path equals an entry or lies below an entry that is a
// directory; its action is then made conditional ("add-if" / "patch-if") with
// the entry itself as the test path. So a listed file is replaced only where
// it is installed, and the files of a listed directory, new ones included,
// are installed only where that directory exists. When several entries
// cover a file, the longest (closest) one is its test path.

#include <set>
#include <string>

// Copyable value.
class OptionalPaths {
 public:
  // Adds one entry; trailing "/" are dropped. Returns an updater status code:
  // kStatusSyntax with the reason in `*error` when the path cannot be used in
  // a manifest.
  int Add(const std::string& path, std::string* error);

  // Adds the entries listed in the file at `list_path`, one per line; blank
  // lines and lines starting with "#" are skipped. kStatusRead when the file
  // cannot be read, or the status of Add for a bad line.
  int AddFromFile(const std::string& list_path, std::string* error);

  // The test path for `path`, or empty when the file is not optional.
  std::string TestPathFor(const std::string& path) const;

  const std::set<std::string>& Entries() const { return mEntries; }

 private:
  std::set<std::string> mEntries;
};

#endif  // make_update_optional_paths_h__
