#ifndef FOLDERS_USER_TEMPORARY_FOLDER_H_
#define FOLDERS_USER_TEMPORARY_FOLDER_H_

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

}  // namespace folders

#endif  // FOLDERS_USER_TEMPORARY_FOLDER_H_
