#include "file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "status.h"
#include "update_log.h"

namespace {

const size_t kCopyChunkSize = 1024;
const char kBackupSuffix[] = ".vnt-backup";

// Writes all of `size` bytes, continuing after partial writes.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

void backup_name(const char* path, char* out) {
  snprintf(out, kPathBufferSize, "%s%s", path, kBackupSuffix);
}

bool backup_name_fits(const char* path) {
  return strlen(path) + sizeof(kBackupSuffix) <= kPathBufferSize;
}

void ensure_write_permissions(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && !(st.st_mode & S_IWUSR)) {
    (void)chmod(path, (st.st_mode & 07777) | S_IWUSR);
  }
}

int ensure_remove(const char* path) {
  ensure_write_permissions(path);
  int rv = remove(path);
  if (rv != 0) LogPrintf("remove failed: %d,%d (%s)\n", rv, errno, path);
  return rv;
}

int ensure_open(const char* path, int flags, unsigned int mode) {
  ensure_write_permissions(path);
  return open(path, flags, static_cast<mode_t>(mode));
}

int ensure_parent_dir(char* path) {
  // One level at a time from the top, in a loop: a manifest path may have
  // more levels than nested calls would find stack for.
  for (char* slash = strchr(path, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    const bool made = mkdir(path, 0755) == 0 || errno == EEXIST;
    *slash = '/';
    if (!made) return kStatusWrite;
  }
  return kStatusOk;
}

int copy_file(const char* source, char* destination) {
  int status = ensure_parent_dir(destination);
  if (status != kStatusOk) return status;

  int in = open(source, O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    LogPrintf("copy_file: failed to open or stat: %d,%s,%d\n", in, source, errno);
    if (in >= 0) close(in);
    return kStatusRead;
  }
  int out = ensure_open(destination, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
  if (out < 0) {
    LogPrintf("copy_file: failed to open: %s,%d\n", destination, errno);
    close(in);
    return kStatusWrite;
  }

  char buffer[kCopyChunkSize];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof(buffer));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      LogPrintf("copy_file: failed to read: %d\n", errno);
      status = kStatusRead;
      break;
    }
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      LogPrintf("copy_file: failed to write: %d\n", errno);
      close(in);
      close(out);
      return kStatusWrite;
    }
  }
  close(in);
  if (close(out) != 0 && status == kStatusOk) {
    LogPrintf("copy_file: failed to write: %d\n", errno);
    status = kStatusWrite;
  }
  return status;
}

int backup_create(const char* path) {
  char backup[kPathBufferSize];
  backup_name(path, backup);
  return copy_file(path, backup);
}

void backup_finish(char* path, int status) {
  char backup[kPathBufferSize];
  backup_name(path, backup);
  if (status != kStatusOk) {
    struct stat st;
    bool haveBits = stat(backup, &st) == 0;
    if (copy_file(backup, path) != kStatusOk) return;
    // copy_file leaves an existing file (the update's new one) its own bits:
    // the restored file gets the old file's bits back as well.
    if (haveBits) (void)chmod(path, st.st_mode & 07777);
  }
  (void)ensure_remove(backup);
}

bool path_exists(const char* path) {
  return access(path, F_OK) == 0;
}
