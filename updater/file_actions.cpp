// The "remove", "add" and "add-if" actions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "actions.h"
#include "beneath.h"
#include "file_system.h"
#include "file_utils.h"
#include "manifest_fields.h"
#include "status.h"
#include "run_record.h"
#include "update_globals.h"
#include "update_log.h"

namespace {

// Checks that the directory holding `path` is writable ("." without "/").
int CheckParentWritable(char* path) {
  char* slash = strrchr(path, '/');
  int rv;
  if (slash) {
    *slash = '\0';
    rv = access(path, W_OK);
    *slash = '/';
  } else {
    rv = access(".", W_OK);
  }
  if (rv != 0) {
    LogPrintf("access failed: %d\n", errno);
    return kStatusWrite;
  }
  return kStatusOk;
}

// Creates the file at `path` (where nothing is now) from the archive item
// `name`, with the item's permission bits. The file may not grow beyond the
// free space of its file system less a margin. Its identity goes to the
// journal as soon as it exists and once it is whole.
int ExtractNewFile(const char* name, const char* path) {
  const UpkItem* item = upk_find_item(gArchiveReader.Handle(), name);
  if (!item) return kStatusRead;
  const int fd = ensure_open(path, O_WRONLY | O_CREAT | O_EXCL, item->mode_flags & 0xFFFF);
  if (fd < 0) return LeftTheRoot(errno) ? kStatusSyntax : kStatusWrite;
  struct stat st;
  if (fstat(fd, &st) == 0) gRun.NoteOpened(path, st);
  FILE* stream = OpenLimitedWriteStream(fd, WritableBytes(fd), nullptr);
  if (!stream) {
    // Only memory for the stream can be missing here.
    const int error = errno;
    close(fd);
    return error == ENOMEM ? kStatusNoMemory : kStatusWrite;
  }
  int status = gArchiveReader.ExtractFileToStream(name, stream);
  // Flushed by the extraction: the size and time are those of the whole file.
  if (status == kStatusOk && fstat(fd, &st) == 0) gRun.NoteMade(path, st);
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  // Bytes that failed their signed digest never stay, not even in a file
  // the update added (signed_update.h).
  if (status == kStatusItemMismatch) (void)remove_quietly(path);
  return status;
}

}  // namespace

// --- RemoveFile

int RemoveFile::Parse(char* line) {
  return TakePathField(&line, &mPath);
}

int RemoveFile::Prepare() {
  LogPrintf("PREPARE REMOVE %s\n", mPath);
  const int inside = check_inside_root(mPath);
  if (inside != kStatusOk) return inside;
  if (!path_exists(mPath)) {
    LogPrintf("file cannot be removed because it does not exist; skipping\n");
    mSkipped = true;
    return kStatusOk;
  }
  return CheckParentWritable(mPath);
}

int RemoveFile::Execute() {
  LogPrintf("EXECUTE REMOVE %s\n", mPath);
  if (mSkipped) return kStatusOk;
  if (!path_exists(mPath)) {
    LogPrintf("file cannot be removed because it does not exist; skipping\n");
    mSkipped = true;
    return kStatusOk;
  }
  bool moved;
  int status = backup_create(mPath, &moved);
  if (status != kStatusOk) {
    LogPrintf("backup_create failed: %d\n", status);
    return status;
  }
  if (!moved && ensure_remove(mPath) != 0) return kStatusWrite;
  return kStatusOk;
}

void RemoveFile::Finish(int status) {
  LogPrintf("FINISH REMOVE %s\n", mPath);
  if (!mSkipped) backup_finish(mPath, status);
}

// --- AddFile

int AddFile::Parse(char* line) {
  return TakePathField(&line, &mPath);
}

int AddFile::Prepare() {
  LogPrintf("PREPARE ADD %s\n", mPath);
  return check_inside_root(mPath);
}

int AddFile::Execute() {
  LogPrintf("EXECUTE ADD %s\n", mPath);
  int status;
  if (path_exists(mPath)) {
    bool moved;
    status = backup_create(mPath, &moved);
    if (status != kStatusOk) return status;
    if (!moved && ensure_remove(mPath) != 0) return kStatusWrite;
  } else {
    status = ensure_parent_dir(mPath);
    if (status != kStatusOk) return status;
    // A file where none was (unless an earlier action removed one).
    if (!gRun.Knows(mPath) && (status = gRun.NoteCreate(mPath)) != kStatusOk) return status;
  }
  return ExtractNewFile(mPath, mPath);
}

void AddFile::Finish(int status) {
  LogPrintf("FINISH ADD %s\n", mPath);
  backup_finish(mPath, status);
}
