#ifndef make_update_update_maker_h__
#define make_update_update_maker_h__

// Makes an update archive ("update.manifest" plus the items it names) that
// turns an installation tree into a newer one.
//
// A full update adds every file of the new tree. A partial update compares
// the old and the new tree: files gone get "remove", new files "add", changed
// files a "patch" when the compressed patch is smaller than the compressed
// file and their permission bits are unchanged (a patched file keeps its
// old bits), else "add"; files with the same bytes and bits get nothing.
// A symbolic link of the new tree gets "link" unless the old tree has the
// same link. Lines come sorted by path, removals last. Optional files (optional_paths.h)
// get "add-if" / "patch-if".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update_maker/optional_paths.h"

// What to make. Copyable value.
struct UpdateRequest {
  std::string old_tree;  // empty for a full update
  std::string new_tree;
  std::string archive;   // written (replaced) only when everything succeeded;
                         // never a file of either tree
  OptionalPaths optional;
  // Signed updates (signed_archive.h): the secret key file, and the
  // version recorded with the signature. Both or neither.
  std::string sign_key_file;
  std::string version;
};

// What went into the update. Copyable value.
struct UpdateSummary {
  int added = 0;
  int patched = 0;
  int removed = 0;
  int unchanged = 0;
  int linked = 0;  // symbolic links made or replaced
  std::vector<std::string> warnings;  // one line each: what the update cannot carry
};

// How far MakeUpdate is: the files of the new tree compared with the old
// one ("comparing"), then the items compressed into the archive
// ("packing"), by count and by bytes.
struct UpdateProgress {
  const char* step = "";
  const char* unit = "files";  // what files_done counts ("items" when packing)
  size_t files_done = 0;
  size_t files_total = 0;
  uint64_t bytes_done = 0;
  uint64_t bytes_total = 0;
  std::string current;  // path of the file at hand, relative to its tree
};
// Called often (before each file and while large files are compressed).
using UpdateProgressSink = std::function<void(const UpdateProgress&)>;

// Returns an updater status code; on failure `*error` holds one line that
// names the offending path, and no archive is written. `progress`, when
// set, hears how far the work is.
int MakeUpdate(const UpdateRequest& request, UpdateSummary* summary, std::string* error,
               const UpdateProgressSink& progress = nullptr);

#endif  // make_update_update_maker_h__
