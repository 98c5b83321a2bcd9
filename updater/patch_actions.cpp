// The "patch" and "patch-if" actions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "actions.h"
#include "file_read.h"
#include "file_utils.h"
#include "manifest_fields.h"
#include "status.h"
#include "update_globals.h"
#include "update_log.h"
#include "ups.h"

namespace {

void TempPatchPath(int index, char* out) {
  snprintf(out, kPathBufferSize, "%s/%d.patch", gSourcePath, index);
}

// Extracts the archive item `name` into a fresh file at `path`.
int ExtractPatchItem(const char* name, const char* path) {
  (void)unlink(path);
  FILE* stream = fopen(path, "wb");
  if (!stream) return kStatusWrite;
  int status = gArchiveReader.ExtractFileToStream(name, stream);
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  return status;
}

}  // namespace

int PatchFile::sPatchIndex = 0;

PatchFile::~PatchFile() {
  if (mPatchFd >= 0) close(mPatchFd);
  // An action never prepared has no temporary file; neither has a manifest
  // read without an update directory.
  if (mPatchIndex >= 0 && gSourcePath) {
    char path[kPathBufferSize];
    TempPatchPath(mPatchIndex, path);
    (void)unlink(path);
  }
  free(mSourceData);
}

int PatchFile::LoadSourceFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return kStatusRead;
  if (static_cast<unsigned long long>(st.st_size) != mHeader.source_size) return kStatusBadData;

  // One byte at least, so that an empty source still gets a buffer.
  mSourceData = static_cast<unsigned char*>(malloc(mHeader.source_size ? mHeader.source_size : 1));
  if (!mSourceData) return kStatusNoMemory;

  int status = ReadExactly(fd, mSourceData, mHeader.source_size);
  if (status != kStatusOk) return status;

  if (UPS_Crc32(mSourceData, mHeader.source_size) != mHeader.source_crc32) {
    LogPrintf("CRC check failed\n");
    return kStatusChecksum;
  }
  return kStatusOk;
}

int PatchFile::Parse(char* line) {
  char* separator;
  int status = TakeField(&line, &mPatchName);
  if (status == kStatusOk) status = TakeField(&line, &separator);
  if (status == kStatusOk) status = TakePathField(&line, &mPath);
  return status;
}

int PatchFile::Prepare() {
  LogPrintf("PREPARE PATCH %s\n", mPath);
  mPatchIndex = sPatchIndex++;

  char patchPath[kPathBufferSize];
  TempPatchPath(mPatchIndex, patchPath);
  int status = ExtractPatchItem(mPatchName, patchPath);
  if (status != kStatusOk) return status;

  mPatchFd = open(patchPath, O_RDONLY);
  if (mPatchFd < 0) return kStatusRead;
  status = UPS_ReadHeader(mPatchFd, &mHeader);
  if (status != kStatusOk) return status;

  int sourceFd = open(mPath, O_RDONLY);
  if (sourceFd < 0) return kStatusRead;
  status = LoadSourceFile(sourceFd);
  if (status != kStatusOk) LogPrintf("LoadSourceFile failed\n");
  close(sourceFd);
  return status;
}

int PatchFile::Execute() {
  LogPrintf("EXECUTE PATCH %s\n", mPath);
  struct stat st;
  if (stat(mPath, &st) != 0) return kStatusRead;

  int status = backup_create(mPath);
  if (status != kStatusOk) return status;
  if (ensure_remove(mPath) != 0) return kStatusWrite;

  int fd = ensure_open(mPath, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
  if (fd < 0) return kStatusWrite;
  status = UPS_ApplyPatch(&mHeader, mPatchFd, mSourceData, fd);
  if (close(fd) != 0 && status == kStatusOk) status = kStatusWrite;
  return status;
}

void PatchFile::Finish(int status) {
  LogPrintf("FINISH PATCH %s\n", mPath);
  backup_finish(mPath, status);
}
