#ifndef updater_formats_regular_file_h__
#define updater_formats_regular_file_h__

// Opening the files that the updater reads or writes in a folder that
// someone else may have prepared (the update directory, the installation
// root): a symbolic link is never followed, and only a regular file is
// used, so that a link cannot send a write to another file and a FIFO or
// a device cannot make the open or a read wait for ever.

#include <sys/types.h>

// open(2) of `path` with `flags` (and `mode` when creating) plus O_NOFOLLOW
// (unless `follow_links`: for a file that is only read), O_NONBLOCK and
// O_CLOEXEC; once the descriptor is known to be a regular file, O_NONBLOCK
// is cleared again. -1 with errno on failure: ELOOP for a link, EINVAL for
// anything that is not a regular file.
int OpenRegular(const char* path, int flags, mode_t mode = 0, bool follow_links = false);

// The second half of OpenRegular, for a descriptor opened elsewhere (with
// O_NONBLOCK): `fd` when it is a regular file (O_NONBLOCK then cleared);
// otherwise it is closed and -1 returned with errno EINVAL. -1 stays -1.
int KeepIfRegular(int fd);

#endif  // updater_formats_regular_file_h__
