#include "update_thread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "actions.h"
#include "file_read.h"
#include "file_system.h"
#include "file_utils.h"
#include "item_plan.h"
#include "manifest_reader.h"
#include "outcome.h"
#include "progress_ui.h"
#include "regular_file.h"
#include "run_record.h"
#include "signed_update.h"
#include "status.h"
#include "update_globals.h"
#include "update_log.h"

namespace {

const char kManifestItem[] = "update.manifest";

// Extracts the manifest item into "<dir>/update.manifest" (created empty
// first, left in place afterwards), at most kManifestLimit bytes.
int ExtractManifest(const char* manifestPath) {
  const int fd = KeepIfRegular(gFileSystem->OpenAt(
      AT_FDCWD, manifestPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (fd < 0) return kStatusRead;
  const unsigned long long room = WritableBytes(fd);
  const unsigned long long limit = room < kManifestLimit ? room : kManifestLimit;
  bool limitHit = false;
  FILE* stream = OpenLimitedWriteStream(fd, limit, &limitHit);
  if (!stream) {
    // Only memory for the stream can be missing here.
    const int error = errno;
    close(fd);
    return error == ENOMEM ? kStatusNoMemory : kStatusWrite;
  }
  int status = gArchiveReader.ExtractFileToStream(kManifestItem, stream);
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  if (limitHit) {
    status = limit == kManifestLimit ? kStatusBadData : kStatusWrite;
    // No part of it is kept.
    const int empty = gFileSystem->OpenAt(AT_FDCWD, manifestPath, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0);
    if (empty >= 0) close(empty);
  }
  return status;
}

// What `step` returns, or `outOfMemory` when memory runs out in it.
template <typename Result, typename Step>
Result NoMemoryAs(Result outOfMemory, Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  }
}

// Starts decoding the items ahead; without memory for that, each item is
// decoded at its turn instead.
void StartDecodingAhead(const ActionList& list) {
  try {
    gArchiveReader.StartDecodingAhead(ItemsInExtractionOrder(list), PatchDeclaredSize);
  } catch (const std::bad_alloc&) {
    gArchiveReader.StopDecodingAhead();
  }
}

// Runs the actions of the manifest text: the status marker (when it can be
// written: the update runs without it) and the journal go down before the
// first change; the list is finished and the run record ended on every
// path.
int RunActions(char* text) {
  ActionList list;
  int status;
  try {
    status = ReadManifest(text, &list);
  } catch (const std::bad_alloc&) {
    status = kStatusNoMemory;
  }
  if (status != kStatusOk) return status;
  StartDecodingAhead(list);
  status = list.Prepare();
  if (status != kStatusOk) return status;

  // The marker reaches the disk before the first change: a crash of the
  // machine never leaves an earlier "succeeded" over a changed tree.
  if (WriteStatusFile(gSourcePath, kInterruptedText)) (void)SyncDirectory(gSourcePath);
  status = NoMemoryAs<int>(kStatusNoMemory, [] { return gRun.Begin(kJournalName); });
  if (status == kStatusOk) {
    status = list.Execute();
    // The backups are given up only once the journal says so.
    if (status == kStatusOk &&
        ((status = gSignedUpdate.StageVersion()) != kStatusOk ||
         (status = NoMemoryAs<int>(kStatusNoMemory, [] { return gRun.Commit(); })) != kStatusOk)) {
      LogPrintf("### execution failed\n");
    }
  }
  list.Finish(status);
  (void)NoMemoryAs(false, [status] { return gRun.End(status); });
  if (status == kStatusOk) gSignedUpdate.InstallVersion();
  return status;
}

// The update once the installation is ours.
int UpdateLocked() {
  int status = RunRecord::Recover(kJournalName);
  if (status != kStatusOk) return status;

  char path[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/update.upk", gSourcePath);
  if (gArchiveReader.Open(path) != kStatusOk) return kStatusRead;
  status = gSignedUpdate.Check(&gArchiveReader);
  if (status != kStatusOk) {
    gArchiveReader.Close();
    gSignedUpdate.Reset(&gArchiveReader);
    return status;
  }

  snprintf(path, sizeof(path), "%s/update.manifest", gSourcePath);
  status = ExtractManifest(path);
  if (status != kStatusOk) {
    gArchiveReader.Close();
    gSignedUpdate.Reset(&gArchiveReader);
    return status;
  }

  int fd = OpenRegular(path, O_RDONLY);
  char* text = nullptr;
  size_t size = 0;
  status = fd < 0 ? kStatusRead : ReadWholeFile(fd, kManifestLimit, &text, &size);
  if (fd >= 0) close(fd);
  if (status == kStatusOk) status = gSignedUpdate.ConfirmExtracted(kManifestItem, text, size);
  if (status == kStatusOk) status = RunActions(text);
  free(text);
  gArchiveReader.Close();
  gSignedUpdate.Reset(&gArchiveReader);
  return status;
}

// The whole update: one updater at a time changes an installation (an
// exclusive lock on its root directory while the update runs). Running out
// of memory anywhere on this thread ends the update with kStatusNoMemory.
int RunUpdate() {
  const int root = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return kStatusWrite;
  if (flock(root, LOCK_EX | LOCK_NB) != 0) {
    LogPrintf("another updater is changing this installation\n");
    close(root);
    return kStatusWrite;
  }
  int status;
  try {
    status = UpdateLocked();
  } catch (const std::bad_alloc&) {
    status = kStatusNoMemory;
  }
  close(root);  // releases the lock
  return status;
}

}  // namespace

bool WriteStatusFile(const char* dir, const char* text) {
  char path[kPathBufferSize];
  char part[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/update.status", dir);
  snprintf(part, sizeof(part), "%s/update.status.part", dir);
  (void)gFileSystem->UnlinkAt(AT_FDCWD, part, 0);
  const int fd = gFileSystem->OpenAt(AT_FDCWD, part, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool written = fd >= 0 && WriteAll(fd, text, strlen(text)) && gFileSystem->Fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) written = false;
  written = written && gFileSystem->RenameAt(AT_FDCWD, part, AT_FDCWD, path) == 0;
  if (!written) (void)gFileSystem->UnlinkAt(AT_FDCWD, part, 0);
  return written;
}

void UpdateThreadFunc(void* /*arg*/) {
  const int status = RunUpdate();
  char text[32];
  if (status == kStatusOk) {
    LogPrintf("succeeded\n");
    snprintf(text, sizeof text, "succeeded\n");
  } else {
    LogPrintf("failed: %d\n", status);
    snprintf(text, sizeof text, "failed: %d\n", status);
  }
  (void)WriteStatusFile(gSourcePath, text);
  NoteFinalStatus(status);
  LogPrintf("calling QuitProgressUI\n");
  QuitProgressUI();
}
