#ifndef TOOLS_MAKE_UPDATE_UPDATE_MAKER_H
#define TOOLS_MAKE_UPDATE_UPDATE_MAKER_H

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

#include <string>
#include <vector>

#include "optional_paths.h"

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

// Returns an updater status code; on failure `*error` holds one line that
// names the offending path, and no archive is written.
int MakeUpdate(const UpdateRequest& request, UpdateSummary* summary, std::string* error);

#endif  // TOOLS_MAKE_UPDATE_UPDATE_MAKER_H
