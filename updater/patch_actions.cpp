// The "patch" and "patch-if" actions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "actions.h"
#include "any_patch.h"
#include "beneath.h"
#include "file_read.h"
#include "file_system.h"
#include "file_utils.h"
#include "manifest_fields.h"
#include "signed_update.h"
#include "patches_ahead.h"
#include "status.h"
#include "update_globals.h"
#include "update_log.h"
#include "ups.h"

namespace {

void TempPatchPath(int index, char* out) {
  snprintf(out, kPathBufferSize, "%s/%d.patch", gSourcePath, index);
}

// The stream of a patch item on its way to its temporary file: once the
// header (of either kind) has passed, the item may not grow beyond the size
// the header declares, nor beyond the free space of the update directory.
struct PatchItemSink {
  int fd;
  unsigned long long room;  // free space less the margin
  unsigned char header[kAnyPatchHeaderMax];
  size_t headerBytes = 0;
  unsigned long long written = 0;
  unsigned long long declared = ~0ull;  // known once the header is in
  int refusal = kStatusOk;              // why a write was refused
};

ssize_t PatchItemWrite(void* cookie, const char* data, size_t size) {
  auto* sink = static_cast<PatchItemSink*>(cookie);
  for (size_t i = 0; i < size && sink->declared == ~0ull; ++i) {
    sink->header[sink->headerBytes++] = static_cast<unsigned char>(data[i]);
    if (sink->headerBytes == AnyPatchHeaderSize(sink->header, sink->headerBytes)) {
      AnyPatchHeader header;
      uint64_t declared = 0;
      if (AnyPatchDecodeHeader(sink->header, &header, &declared) != kStatusOk) sink->refusal = kStatusBadData;
      sink->declared = declared;
    }
  }
  if (sink->refusal == kStatusOk && sink->written + size > sink->declared) {
    sink->refusal = kStatusBadData;
  }
  if (sink->refusal == kStatusOk && sink->written + size > sink->room) sink->refusal = kStatusWrite;
  if (sink->refusal != kStatusOk) {
    errno = ENOSPC;
    return -1;
  }
  if (!WriteAll(sink->fd, data, size)) return -1;
  sink->written += size;
  return static_cast<ssize_t>(size);
}

// Extracts the archive item `name` into a fresh file at `path`, bounded as
// PatchItemSink says.
int ExtractPatchItem(const char* name, const char* path) {
  (void)gFileSystem->UnlinkAt(AT_FDCWD, path, 0);
  const int fd = gFileSystem->OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return kStatusWrite;
  PatchItemSink sink{fd, WritableBytes(fd), {}};
  cookie_io_functions_t functions = {};
  functions.write = PatchItemWrite;
  FILE* stream = fopencookie(&sink, "w", functions);
  if (!stream) {
    close(fd);
    return kStatusWrite;
  }
  int status = gArchiveReader.ExtractFileToStream(name, stream);
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  if (close(fd) != 0 && status == kStatusOk) status = kStatusWrite;
  if (sink.refusal != kStatusOk) status = sink.refusal;
  return status;
}

// Opens the temporary patch file and reads its header, of either kind.
int OpenPatch(const char* path, int* fd, AnyPatchHeader* header) {
  *fd = open(path, O_RDONLY | O_CLOEXEC);
  if (*fd < 0) return kStatusRead;
  return AnyPatchReadHeader(*fd, header);
}

bool WriteToFd(void* context, const unsigned char* data, size_t size) {
  return WriteAll(*static_cast<int*>(context), data, size);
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
    (void)gFileSystem->UnlinkAt(AT_FDCWD, path, 0);
  }
  free(mSourceData);
}

int PatchFile::LoadSourceFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return kStatusRead;
  const uint32_t sourceSize = mHeader.SourceSize();
  if (static_cast<unsigned long long>(st.st_size) != sourceSize) return kStatusBadData;

  // One byte at least, so that an empty source still gets a buffer.
  mSourceData = static_cast<unsigned char*>(malloc(sourceSize ? sourceSize : 1));
  if (!mSourceData) return kStatusNoMemory;

  int status = ReadExactly(fd, mSourceData, sourceSize);
  if (status != kStatusOk) return status;

  if (UPS_Crc32(mSourceData, sourceSize) != mHeader.SourceCrc32()) {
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

  // The patch file is opened again in Execute: an update with many patches
  // holds no descriptor for each of them in between.
  int patchFd;
  status = OpenPatch(patchPath, &patchFd, &mHeader);
  if (patchFd >= 0) close(patchFd);
  if (status != kStatusOk) return status;

  status = check_inside_root(mPath);
  if (status != kStatusOk) return status;
  int sourceFd = OpenBeneath(mPath, O_RDONLY);
  if (sourceFd < 0) return kStatusRead;
  status = LoadSourceFile(sourceFd);
  if (status != kStatusOk) LogPrintf("LoadSourceFile failed\n");
  close(sourceFd);
  return status;
}

int PatchFile::Execute() {
  LogPrintf("EXECUTE PATCH %s\n", mPath);
  struct stat st;
  const int sourceFd = OpenBeneath(mPath, O_PATH);
  const bool found = sourceFd >= 0 && fstat(sourceFd, &st) == 0;
  if (sourceFd >= 0) close(sourceFd);
  if (!found) return kStatusRead;

  char patchPath[kPathBufferSize];
  TempPatchPath(mPatchIndex, patchPath);
  AnyPatchHeader header;
  int status = OpenPatch(patchPath, &mPatchFd, &header);
  if (status == kStatusOk && !AnyPatchSameHeader(header, mHeader)) status = kStatusBadData;
  if (status == kStatusOk) status = gSignedUpdate.ConfirmExtractedFile(mPatchName, mPatchFd);
  if (status != kStatusOk) return status;

  bool moved;
  status = backup_create(mPath, &moved);
  if (status != kStatusOk) return status;
  if (!moved && ensure_remove(mPath) != 0) return kStatusWrite;

  int fd = ensure_open(mPath, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
  if (fd < 0) return kStatusWrite;
  // Applied ahead on another thread when it could be; else here.
  std::vector<unsigned char> output;
  if (PatchesAhead::sCurrent && PatchesAhead::sCurrent->Take(this, &output)) {
    status = WriteAll(fd, output.data(), output.size()) ? kStatusOk : kStatusWrite;
  } else {
    status = AnyPatchApplyTo(mHeader, mPatchFd, mSourceData, WriteToFd, &fd);
  }
  if (close(fd) != 0 && status == kStatusOk) status = kStatusWrite;
  close(mPatchFd);
  mPatchFd = -1;
  return status;
}

void PatchFile::Finish(int status) {
  LogPrintf("FINISH PATCH %s\n", mPath);
  backup_finish(mPath, status);
}
