#include "update_thread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actions.h"
#include "file_read.h"
#include "file_system.h"
#include "file_utils.h"
#include "item_plan.h"
#include "manifest_reader.h"
#include "outcome.h"
#include "progress_ui.h"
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
  const int fd = open(manifestPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return kStatusRead;
  const unsigned long long room = WritableBytes(fd);
  const unsigned long long limit = room < kManifestLimit ? room : kManifestLimit;
  bool limitHit = false;
  FILE* stream = OpenLimitedWriteStream(fd, limit, &limitHit);
  if (!stream) {
    close(fd);
    return kStatusWrite;
  }
  int status = gArchiveReader.ExtractFileToStream(kManifestItem, stream);
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  if (limitHit) {
    status = limit == kManifestLimit ? kStatusBadData : kStatusWrite;
    (void)truncate(manifestPath, 0);  // no part of it is kept
  }
  return status;
}

// Runs the actions of the manifest text: the status marker and the journal
// go down before the first change; the list is finished and the run record
// ended on every path.
int RunActions(char* text) {
  ActionList list;
  int status = ReadManifest(text, &list);
  if (status != kStatusOk) return status;
  gArchiveReader.StartDecodingAhead(ItemsInExtractionOrder(list));
  status = list.Prepare();
  if (status != kStatusOk) return status;

  if (!WriteStatusFile(gSourcePath, kInterruptedText)) return kStatusWrite;
  status = gRun.Begin(gSourcePath);
  if (status == kStatusOk) {
    status = list.Execute();
    // The backups are given up only once the journal says so.
    if (status == kStatusOk &&
        ((status = gSignedUpdate.StageVersion()) != kStatusOk || (status = gRun.Commit()) != kStatusOk)) {
      LogPrintf("### execution failed\n");
    }
  }
  list.Finish(status);
  gRun.End(status);
  if (status == kStatusOk) gSignedUpdate.InstallVersion();
  return status;
}

// The update once the installation is ours.
int UpdateLocked() {
  int status = RunRecord::Recover(gSourcePath);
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

  int fd = open(path, O_RDONLY | O_CLOEXEC);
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
// exclusive lock on its root directory while the update runs).
int RunUpdate() {
  const int root = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return kStatusWrite;
  if (flock(root, LOCK_EX | LOCK_NB) != 0) {
    LogPrintf("another updater is changing this installation\n");
    close(root);
    return kStatusWrite;
  }
  const int status = UpdateLocked();
  close(root);  // releases the lock
  return status;
}

}  // namespace

bool WriteStatusFile(const char* dir, const char* text) {
  char path[kPathBufferSize];
  char part[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/update.status", dir);
  snprintf(part, sizeof(part), "%s/update.status.part", dir);
  (void)unlink(part);
  const int fd = open(part, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool written = fd >= 0 && WriteAll(fd, text, strlen(text)) && gFileSystem->Fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) written = false;
  written = written && gFileSystem->RenameAt(AT_FDCWD, part, AT_FDCWD, path) == 0;
  if (!written) {
    LogPrintf("status write failed: %d\n", errno);
    (void)unlink(part);
  }
  return written;
}

void UpdateThreadFunc(void* /*arg*/) {
  const int status = RunUpdate();
  std::string text;
  if (status == kStatusOk) {
    LogPrintf("succeeded\n");
    text = "succeeded\n";
  } else {
    LogPrintf("failed: %d\n", status);
    text = "failed: " + std::to_string(status) + "\n";
    if (gRun.RestoreFailed()) text += "restore incomplete\n";
  }
  (void)WriteStatusFile(gSourcePath, text.c_str());
  NoteFinalStatus(status);
  LogPrintf("calling QuitProgressUI\n");
  QuitProgressUI();
}
