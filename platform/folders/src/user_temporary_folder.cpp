/*
 * Creates the per-user folder if need be, then inspects whatever stands at the path, so new and
 * existing folders pass the same check.
 */
#include "folders/user_temporary_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace folders {

FolderCheck CheckUserFolder(const char* path) {
  struct stat st;
  // lstat does not follow a final link, so S_ISDIR below fails for one.
  if (lstat(path, &st) != 0) return FolderCheck::kMissing;
  const bool isPrivate = S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return isPrivate ? FolderCheck::kPrivate : FolderCheck::kRefused;
}

bool FindUserTemporaryFolder(char* path, size_t size) {
  const char* base = getenv("TMPDIR");
  if (base == nullptr || base[0] != '/') base = "/tmp";
  const int n = snprintf(path, size, "%s/orvex-%u", base, static_cast<unsigned>(geteuid()));
  // n leaves out the NUL: "/tmp/orvex-0" gives 12 and needs size 13.
  if (n < 0 || static_cast<size_t>(n) >= size) return false;
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  return CheckUserFolder(path) == FolderCheck::kPrivate;
}

}  // namespace folders
