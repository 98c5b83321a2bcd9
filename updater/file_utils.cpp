#include "file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "backup_copy.h"
#include "backup_removal.h"
#include "backups_ahead.h"
#include "beneath.h"
#include "file_system.h"
#include "link_backup.h"
#include "run_record.h"
#include "status.h"
#include "update_log.h"

namespace {

int LeftTheRootStatus(const char* path) {
  LogPrintf("path leaves the installation: %s\n", path);
  return kStatusSyntax;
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
    (void)gFileSystem->Chmod(self, (st.st_mode & 07777) | S_IWUSR);
  }
  close(fd);
}

int remove_quietly(const char* path) {
  ensure_write_permissions(path);
  ParentDir dir(path);
  int rv = -1;
  if (dir.ok()) {
    rv = gFileSystem->UnlinkAt(dir.fd(), dir.name(), 0);
    // remove(3) also takes an empty directory.
    if (rv != 0 && errno == EISDIR) rv = gFileSystem->UnlinkAt(dir.fd(), dir.name(), AT_REMOVEDIR);
  }
  return rv != 0 ? errno : 0;
}

void log_remove_failure(const char* path, int error) {
  LogPrintf("remove failed: %d,%d (%s)\n", -1, error, path);
}

int ensure_remove(const char* path) {
  const int error = remove_quietly(path);
  if (error != 0) log_remove_failure(path, error);
  return error != 0 ? -1 : 0;
}

int ensure_open(const char* path, int flags, unsigned int mode) {
  ensure_write_permissions(path);
  ParentDir dir(path);
  if (!dir.ok()) return -1;
  return gFileSystem->OpenAt(dir.fd(), dir.name(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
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
                 gFileSystem->MkdirAt(dir.fd(), dir.name(), 0755) != 0 && errno != EEXIST) {
        status = kStatusWrite;
      }
    }
    // A file in the way at the last level counts as existing: the open of
    // the file below it fails instead.
    *slash = '/';
  }
  return status;
}

namespace {

// Renames the large file `path` (status `st`) to its backup name once the
// journal has it. kStatusOk or kStatusWrite, logged.
int MoveToBackup(const char* path, const ParentDir& dir, const struct stat& st) {
  const std::string backupName = std::string(dir.name()) + kBackupSuffix;
  int status = gRun.NoteBackup(path, st);
  if (status != kStatusOk) return status;
  if (gFileSystem->RenameAt(dir.fd(), dir.name(), dir.fd(), backupName.c_str()) != 0) {
    LogPrintf("copy_file: failed to rename: %s%s,%d\n", path, kBackupSuffix, errno);
    return kStatusWrite;
  }
  return kStatusOk;
}

}  // namespace

int backup_create(const char* path, bool* moved) {
  if (moved) *moved = false;
  if (gRun.Knows(path)) {  // the first backup of a path is the one kept
    gRun.UseBackup(path);
    return kStatusOk;
  }
  int status;
  if (BackupsAhead::TakeFailure(path, &status)) return status;
  ParentDir dir(path);
  if (IsLinkInside(path, dir)) return BackupLink(path, dir);  // kept as a link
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
  if (moved && st.st_nlink == 1 && st.st_size >= kBackupByRenameSize) {
    close(in);
    status = MoveToBackup(path, dir, st);
    *moved = status == kStatusOk;
    return status;
  }
  char backup[kPathBufferSize];
  backup_name(path, backup);
  BackupReport report;
  std::string temp;
  status = NoteBackupTemp(path, &temp);
  if (status == kStatusOk) status = WriteBackupTemp(backup, dir, in, st, true, &report, temp);
  close(in);
  if (status == kStatusOk) status = RenameBackup(path, dir, temp, &report);
  if (status != kStatusOk) return status;
  // The backup's name reaches the disk before a read-only original gets
  // its owner's write bit for its removal (backups_ahead.cpp says why).
  const char* slash = strrchr(path, '/');
  const std::string directory = slash ? std::string(path, static_cast<size_t>(slash - path)) : ".";
  if (!(st.st_mode & S_IWUSR) && SyncDirectory(directory.c_str()) != 0) {
    LogPrintf("copy_file: failed to write: %d\n", errno);
    (void)gFileSystem->UnlinkAt(dir.fd(), (std::string(dir.name()) + kBackupSuffix).c_str(), 0);
    return kStatusWrite;
  }
  const std::string backupName = std::string(dir.name()) + kBackupSuffix;
  struct stat made;
  if (fstatat(dir.fd(), backupName.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
      (status = gRun.NoteBackup(path, made)) != kStatusOk) {
    // Not noted, so never put back: the original is untouched.
    (void)gFileSystem->UnlinkAt(dir.fd(), backupName.c_str(), 0);
    return kStatusWrite;
  }
  return kStatusOk;
}

int restore_backup(const char* path) {
  char backup[kPathBufferSize];
  backup_name(path, backup);
  ParentDir dir(path);
  const std::string backupName = dir.ok() ? std::string(dir.name()) + kBackupSuffix : "";
  if (IsLinkBackup(path, dir, backupName)) return RestoreLinkBackup(path, dir, backupName);
  // Never through a link, never waiting on a FIFO.
  const int in =
      dir.ok() ? openat(dir.fd(), backupName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    LogPrintf("copy_file: failed to open or stat: %d,%s,%d\n", in < 0 ? -1 : in, backup, errno);
    if (in >= 0) close(in);
    return kStatusRead;
  }
  if (!S_ISREG(st.st_mode)) {
    close(in);
    LogPrintf("copy_file: not a regular file: %s\n", backup);
    return kStatusRead;
  }
  // A backup of one link is renamed over the path: the same bits and the
  // same content as a copy, and no room needed on a disk that may be full.
  if (st.st_nlink == 1) {
    close(in);
    if (gFileSystem->RenameAt(dir.fd(), backupName.c_str(), dir.fd(), dir.name()) == 0) return kStatusOk;
    LogPrintf("copy_file: failed to rename: %s,%d\n", path, errno);
    return kStatusWrite;
  }
  BackupReport report;
  std::string temp;
  int status = NoteBackupTemp(path, &temp);
  if (status == kStatusOk) status = WriteBackupTemp(path, dir, in, st, true, &report, temp);
  close(in);
  if (status == kStatusOk && gFileSystem->RenameAt(dir.fd(), temp.c_str(), dir.fd(), dir.name()) != 0) {
    LogPrintf("copy_file: failed to rename: %s,%d\n", path, errno);
    (void)gFileSystem->UnlinkAt(dir.fd(), temp.c_str(), 0);
    status = kStatusWrite;
  }
  return status;
}

void backup_finish(char* path, int status) {
  char backup[kPathBufferSize];
  backup_name(path, backup);
  if (status != kStatusOk) {
    // Backed up ahead and never changed: the original is the backup's
    // content and bits already.
    if (gRun.TakeUnusedBackup(path)) {
      (void)ensure_remove(backup);
      return;
    }
    const int restored = restore_backup(path);
    if (restored == kStatusOk) {
      if (path_exists(backup)) (void)ensure_remove(backup);  // copied, not renamed
    } else if (path_exists(backup)) {
      gRun.RestoreFailed();  // the backup stays, and so does the journal
    }
    return;
  }
  if (TakeBackupRemoval(path)) return;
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
