/*
 * Turns an open file into its backup through a temporary file in the same directory, so that a
 * half-written copy never stands under the backup name. The caller goes from noting a name to
 * writing, syncing and renaming, passing the bare temporary name along with the directory's
 * descriptor. A step that fails after the noting unlinks the temporary file, so the caller just
 * stops there. The name counter is a plain variable without a lock, while copying and syncing
 * leave it alone and can run on another thread.
 */
#include "backup_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "beneath.h"
#include "file_system.h"
#include "file_utils.h"
#include "run_record.h"
#include "status.h"
#include "update_log.h"

namespace {

const size_t kCopyChunkSize = 64 * 1024;

// Numbers the temporary backup files of the process.
unsigned sTempIndex = 0;

void Say(BackupReport* report, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(BackupReport* report, const char* format, ...) {
  // Saved first, because the formatting and string growth below may change errno.
  report->error = errno;
  char text[kPathBufferSize + 128];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (report->keep) {
    report->text += text;
  } else {
    // The text may hold a path with a percent sign, so it is passed as an argument and not as the
    // format.
    LogPrintf("%s", text);
  }
}

// The directory part of `path` joined with `name` ("name" alone without one).
std::string Sibling(const char* path, const char* name) {
  const char* slash = strrchr(path, '/');
  return slash ? std::string(path, static_cast<size_t>(slash - path) + 1) + name : name;
}

// Syncs `fd`, a backup's temporary file. kStatusOk or kStatusWrite.
int Sync(int fd, BackupReport* report) {
  if (gFileSystem->Fsync(fd) == 0) return kStatusOk;
  Say(report, "copy_file: failed to write: %d\n", errno);
  return kStatusWrite;
}

// Copies `in` (a regular file of `size` bytes) into `out` and syncs it, or
// only starts writing it to the disk when `sync` is false. kStatusOk,
// kStatusRead or kStatusWrite, told through `report`.
int CopyContent(int in, int out, off_t size, bool sync, BackupReport* report) {
  char buffer[kCopyChunkSize];
  off_t copied = 0;
  for (;;) {
    // With full reads, 150000 bytes arrive as 65536, 65536 and 18928, then 0 ends the loop.
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      Say(report, "copy_file: failed to read: %d\n", errno);
      return kStatusRead;
    }
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      Say(report, "copy_file: failed to write: %d\n", errno);
      return kStatusWrite;
    }
    copied += got;
  }
  struct stat st;
  // An original that grew or shrank during the copy gives a count other than `size`, and the copy
  // is refused.
  if (copied != size || fstat(out, &st) != 0 || st.st_size != size) {
    Say(report, "copy_file: the copy is not whole: %lld of %lld bytes\n",
              static_cast<long long>(copied), static_cast<long long>(size));
    return kStatusWrite;
  }
  if (sync) return Sync(out, report);
  (void)sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);  // the sync that follows waits less
  return kStatusOk;
}

}  // namespace

int NoteBackupTemp(const char* path, std::string* temp, bool sync) {
  *temp = ".vnt-backup-part-" + std::to_string(sTempIndex++);
  // The journal gets the name with its directory, "a/b" giving "a/.vnt-backup-part-0", while *temp
  // stays bare for the calls relative to a directory descriptor.
  return gRun.NoteTemp(Sibling(path, temp->c_str()), sync);
}

int WriteBackupTemp(const char* destination, const ParentDir& dir, int in, const struct stat& st, bool sync,
                    BackupReport* report, const std::string& temp) {
  (void)gFileSystem->UnlinkAt(dir.fd(), temp.c_str(), 0);
  // O_EXCL makes the open fail if anything still has this name, so existing content is never
  // written over. Mode 0600 keeps the copy private until its content is whole.
  const int out = gFileSystem->OpenAt(dir.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                      0600);
  if (out < 0) {
    Say(report, "copy_file: failed to open: %s,%d\n", destination, errno);
    return kStatusWrite;
  }
  int status = CopyContent(in, out, st.st_size, sync, report);
  // The mask drops the file type and keeps the setuid, setgid and sticky bits: 0100755 becomes
  // 0755.
  if (status == kStatusOk && gFileSystem->Fchmod(out, st.st_mode & 07777) != 0) status = kStatusWrite;
  // Closed in every case, but a failed close counts only when nothing failed before, so the first
  // failure keeps its status.
  if (close(out) != 0 && status == kStatusOk) {
    Say(report, "copy_file: failed to write: %d\n", errno);
    status = kStatusWrite;
  }
  if (status != kStatusOk) (void)gFileSystem->UnlinkAt(dir.fd(), temp.c_str(), 0);
  return status;
}

int SyncBackupTemp(const ParentDir& dir, const std::string& temp, BackupReport* report) {
  // A read-only descriptor is enough, since fsync flushes the file's data whichever descriptor
  // wrote it.
  const int fd = openat(dir.fd(), temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int status = fd >= 0 ? Sync(fd, report) : kStatusWrite;
  if (fd < 0) Say(report, "copy_file: failed to write: %d\n", errno);
  if (fd >= 0) close(fd);
  if (status != kStatusOk) (void)gFileSystem->UnlinkAt(dir.fd(), temp.c_str(), 0);
  return status;
}

int RenameBackup(const char* path, const ParentDir& dir, const std::string& temp,
                 BackupReport* report) {
  const std::string backup = std::string(dir.name()) + kBackupSuffix;
  if (gFileSystem->RenameAt(dir.fd(), temp.c_str(), dir.fd(), backup.c_str()) == 0) return kStatusOk;
  // Told before the unlink, which may set errno anew.
  Say(report, "copy_file: failed to rename: %s%s,%d\n", path, kBackupSuffix, errno);
  (void)gFileSystem->UnlinkAt(dir.fd(), temp.c_str(), 0);
  return kStatusWrite;
}
