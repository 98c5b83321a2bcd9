// The "remove", "add" and "add-if" actions.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "actions.h"
#include "file_utils.h"
#include "manifest_fields.h"
#include "status.h"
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

}  // namespace

// --- RemoveFile

int RemoveFile::Parse(char* line) {
  return TakePathField(&line, &mPath);
}

int RemoveFile::Prepare() {
  LogPrintf("PREPARE REMOVE %s\n", mPath);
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
  int status = backup_create(mPath);
  if (status != kStatusOk) {
    LogPrintf("backup_create failed: %d\n", status);
    return status;
  }
  if (ensure_remove(mPath) != 0) return kStatusWrite;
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
  return kStatusOk;
}

int AddFile::Execute() {
  LogPrintf("EXECUTE ADD %s\n", mPath);
  int status;
  if (path_exists(mPath)) {
    status = backup_create(mPath);
    if (status != kStatusOk) return status;
    if (ensure_remove(mPath) != 0) return kStatusWrite;
  } else {
    status = ensure_parent_dir(mPath);
    if (status != kStatusOk) return status;
  }
  return gArchiveReader.ExtractFile(mPath, mPath);
}

void AddFile::Finish(int status) {
  LogPrintf("FINISH ADD %s\n", mPath);
  backup_finish(mPath, status);
}
