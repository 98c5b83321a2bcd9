#include "file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "beneath.h"
#include "file_system.h"
#include "run_record.h"
#include "status.h"
#include "update_log.h"

namespace {

const size_t kCopyChunkSize = 64 * 1024;

// Numbers the temporary backup files of the process.
unsigned sTempIndex = 0;

int LeftTheRootStatus(const char* path) {
  LogPrintf("path leaves the installation: %s\n", path);
  return kStatusSyntax;
}

// The directory part of `path` joined with `name` ("name" alone without one).
std::string Sibling(const char* path, const char* name) {
  const char* slash = strrchr(path, '/');
  return slash ? std::string(path, static_cast<size_t>(slash - path) + 1) + name : name;
}

// Copies `in` (a regular file of `size` bytes) into `out`. kStatusOk,
// kStatusRead or kStatusWrite, logged.
int CopyContent(int in, int out, off_t size) {
  char buffer[kCopyChunkSize];
  off_t copied = 0;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      LogPrintf("copy_file: failed to read: %d\n", errno);
      return kStatusRead;
    }
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      LogPrintf("copy_file: failed to write: %d\n", errno);
      return kStatusWrite;
    }
    copied += got;
  }
  struct stat st;
  if (copied != size || fstat(out, &st) != 0 || st.st_size != size) {
    LogPrintf("copy_file: the copy is not whole: %lld of %lld bytes\n",
              static_cast<long long>(copied), static_cast<long long>(size));
    return kStatusWrite;
  }
  if (gFileSystem->Fsync(out) != 0) {
    LogPrintf("copy_file: failed to write: %d\n", errno);
    return kStatusWrite;
  }
  return kStatusOk;
}

// Writes the whole backup of the open regular file `in` (status `st`) to a
// temporary file in `dir` and renames it to `backupName`.
int WriteBackup(const char* path, const ParentDir& dir, const std::string& backupName, int in,
                const struct stat& st) {
  const std::string temp = ".vnt-backup-part-" + std::to_string(sTempIndex++);
  int status = gRun.NoteTemp(Sibling(path, temp.c_str()));
  if (status != kStatusOk) return status;
  (void)unlinkat(dir.fd(), temp.c_str(), 0);
  const int out = openat(dir.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600);
  if (out < 0) {
    LogPrintf("copy_file: failed to open: %s%s,%d\n", path, kBackupSuffix, errno);
    return kStatusWrite;
  }
  status = CopyContent(in, out, st.st_size);
  if (status == kStatusOk && fchmod(out, st.st_mode & 07777) != 0) status = kStatusWrite;
  if (close(out) != 0 && status == kStatusOk) {
    LogPrintf("copy_file: failed to write: %d\n", errno);
    status = kStatusWrite;
  }
  if (status == kStatusOk &&
      gFileSystem->RenameAt(dir.fd(), temp.c_str(), dir.fd(), backupName.c_str()) != 0) {
    LogPrintf("copy_file: failed to rename: %s%s,%d\n", path, kBackupSuffix, errno);
    status = kStatusWrite;
  }
  if (status != kStatusOk) (void)unlinkat(dir.fd(), temp.c_str(), 0);
  return status;
}

}  // namespace

void backup_name(const char* path, char* out) {
  snprintf(out, kPathBufferSize, "%s%s", path, kBackupSuffix);
}

bool backup_name_fits(const char* path) {
  return strlen(path) + sizeof(kBackupSuffix) <= kPathBufferSize;
}

void ensure_write_permissions(const char* path) {
  ParentDir dir(path);
  if (!dir.ok()) return;
  // Through a descriptor of the file itself: a link is never followed.
  const int fd = openat(dir.fd(), dir.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    (void)chmod(self, (st.st_mode & 07777) | S_IWUSR);
  }
  close(fd);
}

int ensure_remove(const char* path) {
  ensure_write_permissions(path);
  ParentDir dir(path);
  int rv = -1;
  if (dir.ok()) {
    rv = unlinkat(dir.fd(), dir.name(), 0);
    // remove(3) also takes an empty directory.
    if (rv != 0 && errno == EISDIR) rv = unlinkat(dir.fd(), dir.name(), AT_REMOVEDIR);
  }
  if (rv != 0) LogPrintf("remove failed: %d,%d (%s)\n", -1, errno, path);
  return rv != 0 ? -1 : 0;
}

int ensure_open(const char* path, int flags, unsigned int mode) {
  ensure_write_permissions(path);
  ParentDir dir(path);
  if (!dir.ok()) return -1;
  return openat(dir.fd(), dir.name(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

int ensure_parent_dir(char* path) {
  // One level at a time from the top, in a loop: a manifest path may have
  // more levels than nested calls would find stack for.
  int status = kStatusOk;
  for (char* slash = strchr(path, '/'); slash && status == kStatusOk; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    const int fd = OpenBeneath(path, O_PATH);
    if (fd >= 0) {
      close(fd);
    } else if (LeftTheRoot(errno)) {
      status = LeftTheRootStatus(path);
    } else if (errno != ENOENT) {
      status = kStatusWrite;  // a file in the way above the last level
    } else {
      ParentDir dir(path);
      if (!dir.ok()) {
        status = LeftTheRoot(errno) ? LeftTheRootStatus(path) : kStatusWrite;
      } else if ((status = gRun.NoteMkdir(path)) == kStatusOk &&
                 mkdirat(dir.fd(), dir.name(), 0755) != 0 && errno != EEXIST) {
        status = kStatusWrite;
      }
    }
    // A file in the way at the last level counts as existing: the open of
    // the file below it fails instead.
    *slash = '/';
  }
  return status;
}

int backup_create(const char* path) {
  if (gRun.Knows(path)) return kStatusOk;  // the first backup of a path is the one kept
  ParentDir dir(path);
  // The type is checked before the file is opened for reading: opening a
  // FIFO would wait for a writer.
  struct stat st;
  const int node = dir.ok() ? OpenBeneath(path, O_PATH) : -1;
  const bool regular = node >= 0 && fstat(node, &st) == 0 && S_ISREG(st.st_mode);
  const int in = regular ? OpenBeneath(path, O_RDONLY) : -1;
  const int error = errno;
  if (node >= 0) close(node);
  if (node >= 0 && !regular) {
    LogPrintf("copy_file: not a regular file: %s\n", path);
    return kStatusRead;
  }
  if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    LogPrintf("copy_file: failed to open or stat: %d,%s,%d\n", in, path, in < 0 ? error : errno);
    if (in >= 0) close(in);
    return LeftTheRoot(error) ? LeftTheRootStatus(path) : kStatusRead;
  }
  const std::string backup = std::string(dir.name()) + kBackupSuffix;
  int status = WriteBackup(path, dir, backup, in, st);
  close(in);
  if (status != kStatusOk) return status;
  struct stat made;
  if (fstatat(dir.fd(), backup.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
      (status = gRun.NoteBackup(path, made.st_dev, made.st_ino, made.st_size)) != kStatusOk) {
    // Not noted, so never put back: the original is untouched.
    (void)unlinkat(dir.fd(), backup.c_str(), 0);
    return kStatusWrite;
  }
  return kStatusOk;
}

void backup_finish(char* path, int status) {
  if (status != kStatusOk) {
    gRun.Restore(path);
    return;
  }
  char backup[kPathBufferSize];
  backup_name(path, backup);
  (void)ensure_remove(backup);
}

bool path_exists(const char* path) {
  ParentDir dir(path);
  struct stat st;
  return dir.ok() && fstatat(dir.fd(), dir.name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int check_inside_root(const char* path) {
  const int fd = OpenBeneath(path, O_PATH);
  if (fd >= 0) {
    close(fd);
    return kStatusOk;
  }
  return LeftTheRoot(errno) ? LeftTheRootStatus(path) : kStatusOk;
}
