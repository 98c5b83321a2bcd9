#ifndef folders_user_temporary_folder_h__
#define folders_user_temporary_folder_h__

// The folder lookup: the current user's own folder for temporary items.
//
// It is "<base>/orvex-<uid>", where <base> is $TMPDIR when that is an
// absolute path and /tmp otherwise. A missing folder is created with mode
// 0700. Because other users can write into <base>, the folder is refused
// (the lookup fails) when it is a symbolic link or not a directory, when
// the user does not own it, or when its group or others may write to it.

#include <cstddef>

namespace folders {

// Writes the folder's path (NUL-terminated) into path. False when the
// folder cannot be made, is refused, or its path needs size bytes or more.
bool FindUserTemporaryFolder(char* path, size_t size);

// The checks of the temporary folder, for any folder that is to take the
// user's private files (a dump folder given on a command line).
enum class FolderCheck {
  kPrivate,  // a directory, no symbolic link, the user's, nobody else may write
  kMissing,  // nothing there (or the path cannot be looked at)
  kRefused,  // something else is there
};
FolderCheck CheckUserFolder(const char* path);

}  // namespace folders

#endif  // folders_user_temporary_folder_h__
