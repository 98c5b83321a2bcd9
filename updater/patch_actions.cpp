// The "patch" and "patch-if" actions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "actions.h"
#include "any_patch.h"
#include "beneath.h"
#include "file_read.h"
#include "file_system.h"
#include "file_utils.h"
#include "manifest_fields.h"
#include "signed_update.h"
#include "patch_from_memory.h"
#include "patches_ahead.h"
#include "status.h"
#include "update_globals.h"
#include "update_log.h"
#include "usable_cores.h"
#include "ups.h"

namespace {

void TempPatchPath(int index, char* out) {
  snprintf(out, kPathBufferSize, "%s/%d.patch", gSourcePath, index);
}

constexpr size_t kItemStreamBuffer = 256 << 10;

// What the patch items kept in memory hold, and their bounds.
size_t sKeptItemBound = PatchFile::kKeptPatchItemBound;
size_t sKeptTotalBound = PatchFile::kKeptPatchTotalBound;
size_t sKeptBytes = 0;

// The stream of a patch item on its way to memory or, past what may be
// kept, to its temporary file: once the header (of either kind) has
// passed, the item may not grow beyond the size the header declares, nor,
// in the file, beyond the free space of the update directory.
struct PatchItemSink {
  const char* path;
  std::vector<unsigned char>* memory;  // null once the bytes go to the file
  size_t memoryLimit;
  int fd = -1;
  unsigned long long room = 0;  // free space less the margin, once the file is made
  unsigned char header[kAnyPatchHeaderMax] = {};
  size_t headerBytes = 0;
  unsigned long long written = 0;
  unsigned long long declared = ~0ull;  // known once the header is in
  int refusal = kStatusOk;              // why a write was refused
};

// Makes the temporary file and moves what memory holds into it.
bool SpillToFile(PatchItemSink* sink) {
  sink->fd = gFileSystem->OpenAt(AT_FDCWD, sink->path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (sink->fd < 0) {
    sink->refusal = kStatusWrite;
    return false;
  }
  sink->room = WritableBytes(sink->fd);
  std::vector<unsigned char> held;
  held.swap(*sink->memory);
  sink->memory = nullptr;
  if (held.size() > sink->room) {
    sink->refusal = kStatusWrite;
    return false;
  }
  return WriteAll(sink->fd, held.data(), held.size());
}

bool KeepInMemory(PatchItemSink* sink, const char* data, size_t size) {
  if (!sink->memory || sink->memory->size() + size > sink->memoryLimit) return false;
  try {
    sink->memory->insert(sink->memory->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return false;  // to the file, then
  }
  return true;
}

ssize_t PatchItemWrite(void* cookie, const char* data, size_t size) {
  auto* sink = static_cast<PatchItemSink*>(cookie);
  for (size_t i = 0; i < size && sink->declared == ~0ull; ++i) {
    sink->header[sink->headerBytes++] = static_cast<unsigned char>(data[i]);
    if (sink->headerBytes == AnyPatchHeaderSize(sink->header, sink->headerBytes)) {
      AnyPatchHeader header;
      uint64_t declared = 0;
      if (AnyPatchDecodeHeader(sink->header, &header, &declared) != kStatusOk) sink->refusal = kStatusBadData;
      sink->declared = declared;
      // Room for the whole patch at once when it may be kept.
      if (sink->memory && declared <= sink->memoryLimit) {
        try {
          sink->memory->reserve(static_cast<size_t>(declared));
        } catch (const std::bad_alloc&) {
          // It grows as it comes, or goes to the file.
        }
      }
    }
  }
  if (sink->refusal == kStatusOk && sink->written + size > sink->declared) {
    sink->refusal = kStatusBadData;
  }
  if (sink->refusal == kStatusOk && !KeepInMemory(sink, data, size)) {
    if (sink->fd < 0 && !SpillToFile(sink)) {
      if (sink->refusal != kStatusOk) errno = ENOSPC;
      return -1;
    }
    if (sink->written + size > sink->room) sink->refusal = kStatusWrite;
    if (sink->refusal == kStatusOk && !WriteAll(sink->fd, data, size)) return -1;
  }
  if (sink->refusal != kStatusOk) {
    errno = ENOSPC;
    return -1;
  }
  sink->written += size;
  return static_cast<ssize_t>(size);
}

// Extracts the archive item `name` into `memory` (at most `memoryLimit`
// bytes; *kept tells whether it stayed there), or past that into a fresh
// file at `path`, bounded as PatchItemSink says.
int ExtractPatchItem(const char* name, const char* path, std::vector<unsigned char>* memory,
                     size_t memoryLimit, bool* kept) {
  (void)gFileSystem->UnlinkAt(AT_FDCWD, path, 0);
  PatchItemSink sink{path, memory, memoryLimit};
  cookie_io_functions_t functions = {};
  functions.write = PatchItemWrite;
  FILE* stream = fopencookie(&sink, "w", functions);
  if (!stream) return errno == ENOMEM ? kStatusNoMemory : kStatusWrite;
  // The decoded bytes come in large pieces: few calls, few writes.
  (void)setvbuf(stream, nullptr, _IOFBF, kItemStreamBuffer);
  int status = gArchiveReader.ExtractFileToStream(name, stream);
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  if (sink.fd >= 0 && close(sink.fd) != 0 && status == kStatusOk) status = kStatusWrite;
  if (sink.refusal != kStatusOk) status = sink.refusal;
  *kept = sink.memory != nullptr;
  return status;
}

// Writes the kept patch to its temporary file, for a patch whose header
// the file's reading must judge.
int WriteKeptPatch(const std::vector<unsigned char>& bytes, const char* path) {
  const int fd = gFileSystem->OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return kStatusWrite;
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  if (close(fd) != 0) ok = false;
  return ok ? kStatusOk : kStatusWrite;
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

// Threads that apply one large patch.
constexpr int kApplyThreads = 8;

}  // namespace

void PatchFile::SetKeptPatchBounds(size_t item, size_t total) {
  sKeptItemBound = item;
  sKeptTotalBound = total;
}

void PatchFile::DropKeptPatch() {
  if (!mPatchKept) return;
  sKeptBytes -= mKeptPatch.capacity();
  std::vector<unsigned char>().swap(mKeptPatch);
  mPatchKept = false;
}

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
  DropKeptPatch();
}

int PatchFile::LoadSourceFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return kStatusRead;
  const uint32_t sourceSize = mHeader.SourceSize();
  if (static_cast<unsigned long long>(st.st_size) != sourceSize) return kStatusBadData;

  // A large file is mapped; an executable patch labels it in place (in
  // this process's copy of the pages it changes).
  int status = mSource.Load(fd, sourceSize, mHeader.executable);
  if (status != kStatusOk) return status;

  if (UPS_Crc32(mSource.data(), sourceSize) != mHeader.SourceCrc32()) {
    LogPrintf("CRC check failed\n");
    return kStatusChecksum;
  }
  // Its pages wait in the page cache, not in this process, until Execute.
  mSource.DropAll();
  return kStatusOk;
}

int PatchFile::RecheckSource(const struct stat& st) {
  // Bytes read onto the heap are the ones checked; a mapping reads the file
  // as it is now. A mapped file whose size changed would be read past its
  // end (a SIGBUS), so it is refused before its bytes are touched. From here
  // to the end of applying, another process that cuts the file short still
  // can; one that changes its bytes then changes what is written.
  if (!mSource.mapped()) return kStatusOk;
  if (mSource.SameFile(st) && static_cast<unsigned long long>(st.st_size) != mSource.size()) {
    LogPrintf("LoadSourceFile failed\n");
    return kStatusBadData;
  }
  if (UPS_Crc32(mSource.data(), mSource.size()) != mHeader.SourceCrc32()) {
    LogPrintf("CRC check failed\n");
    LogPrintf("LoadSourceFile failed\n");
    return kStatusChecksum;
  }
  return kStatusOk;
}

bool PatchFile::SourceSizeHolds() const {
  if (!mSource.mapped()) return true;
  struct stat st;
  const int fd = OpenBeneath(mPath, O_PATH);
  const bool found = fd >= 0 && fstat(fd, &st) == 0;
  if (fd >= 0) close(fd);
  return found && (!mSource.SameFile(st) || static_cast<unsigned long long>(st.st_size) == mSource.size());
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
  const size_t keepLimit = std::min(sKeptItemBound, sKeptTotalBound - std::min(sKeptTotalBound, sKeptBytes));
  bool kept = false;
  int status = ExtractPatchItem(mPatchName, patchPath, &mKeptPatch, keepLimit, &kept);
  if (status != kStatusOk) return status;
  if (kept) {
    try {
      mKeptPatch.shrink_to_fit();
    } catch (const std::bad_alloc&) {
      // The larger buffer stays, counted as it is.
    }
    if (DecodeWholePatchHeader(mKeptPatch.data(), mKeptPatch.size(), &mHeader)) {
      mPatchKept = true;
      sKeptBytes += mKeptPatch.capacity();
    } else {
      // A header the file's checks must judge, with their statuses.
      status = WriteKeptPatch(mKeptPatch, patchPath);
      std::vector<unsigned char>().swap(mKeptPatch);
      if (status != kStatusOk) return status;
    }
  }
  if (!mPatchKept) {
    // The patch file is opened again in Execute: an update with many
    // patches holds no descriptor for each of them in between.
    int patchFd;
    status = OpenPatch(patchPath, &patchFd, &mHeader);
    if (patchFd >= 0) close(patchFd);
    if (status != kStatusOk) return status;
  }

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
  int checked = RecheckSource(st);
  if (checked != kStatusOk) return checked;

  char patchPath[kPathBufferSize];
  TempPatchPath(mPatchIndex, patchPath);
  // A patch in its temporary file is mapped when it is large (but in a
  // signed run, which confirms the file's bytes as they are read).
  FileBytes mappedPatch;
  if (!mPatchKept) {
    AnyPatchHeader header;
    int status = OpenPatch(patchPath, &mPatchFd, &header);
    if (status == kStatusOk && !AnyPatchSameHeader(header, mHeader)) status = kStatusBadData;
    if (status == kStatusOk) status = gSignedUpdate.ConfirmExtractedFile(mPatchName, mPatchFd);
    if (status != kStatusOk) return status;
    struct stat patchStat;
    if (!gSignedUpdate.Active() && fstat(mPatchFd, &patchStat) == 0 &&
        static_cast<size_t>(patchStat.st_size) >= FileBytes::sMapFrom) {
      (void)mappedPatch.Map(mPatchFd, static_cast<size_t>(patchStat.st_size), false, false);
    }
  }

  bool moved;
  int status = backup_create(mPath, &moved);
  if (status != kStatusOk) return status;
  if (!moved && ensure_remove(mPath) != 0) return kStatusWrite;

  int fd = ensure_open(mPath, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
  if (fd < 0) return kStatusWrite;
  // Applied ahead on another thread when it could be; else here, from
  // memory when the patch is there (the source is the file that became the
  // backup: renamed, or removed after its copy, it is still mapped).
  std::vector<unsigned char> output;
  if (PatchesAhead::sCurrent && PatchesAhead::sCurrent->Take(this, &output)) {
    status = WriteAll(fd, output.data(), output.size()) ? kStatusOk : kStatusWrite;
  } else if (mPatchKept || mappedPatch.mapped()) {
    mSource.Populate();
    const unsigned char* patch = mPatchKept ? mKeptPatch.data() : mappedPatch.data();
    const size_t size = mPatchKept ? mKeptPatch.size() : mappedPatch.size();
    const PatchBytesDone dropBehind = [&mappedPatch](const unsigned char* from, const unsigned char* to) {
      mappedPatch.DropRange(from, to);
    };
    status = ApplyPatchFromMemory(mHeader, patch, size, &mSource, UsableCores(kApplyThreads), WriteToFd,
                                  &fd, mappedPatch.mapped() ? dropBehind : PatchBytesDone());
  } else {
    status = AnyPatchApplyTo(mHeader, mPatchFd, mSource.data(), WriteToFd, &fd);
  }
  if (close(fd) != 0 && status == kStatusOk) status = kStatusWrite;
  if (mPatchFd >= 0) close(mPatchFd);
  mPatchFd = -1;
  // Neither the patch nor the source is needed again.
  mappedPatch.Release();
  DropKeptPatch();
  mSource.Release();
  return status;
}

void PatchFile::Finish(int status) {
  LogPrintf("FINISH PATCH %s\n", mPath);
  backup_finish(mPath, status);
}
