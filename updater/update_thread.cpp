#include "update_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "actions.h"
#include "file_read.h"
#include "file_utils.h"
#include "manifest_reader.h"
#include "progress_ui.h"
#include "status.h"
#include "update_globals.h"
#include "update_log.h"

namespace {

const char kManifestItem[] = "update.manifest";

// Extracts the manifest item into "<dir>/update.manifest" (created empty
// first, left in place afterwards).
int ExtractManifest(const char* manifestPath) {
  FILE* stream = fopen(manifestPath, "wb");
  if (!stream) return kStatusRead;
  int status = gArchiveReader.ExtractFileToStream(kManifestItem, stream);
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  return status;
}

// Reads, prepares, executes and finishes the actions of the manifest text.
int RunActions(char* text) {
  ActionList list;
  int status = ReadManifest(text, &list);
  if (status != kStatusOk) return status;
  status = list.Prepare();
  if (status != kStatusOk) return status;
  status = list.Execute();
  list.Finish(status);
  return status;
}

}  // namespace

void WriteStatusFile(const char* dir, int status) {
  char path[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/update.status", dir);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char text[32];
  int length = status == kStatusOk ? snprintf(text, sizeof(text), "succeeded\n")
                                   : snprintf(text, sizeof(text), "failed: %d\n", status);
  (void)!write(fd, text, static_cast<size_t>(length));
  close(fd);
}

int RunUpdate() {
  char path[kPathBufferSize];
  snprintf(path, sizeof(path), "%s/update.upk", gSourcePath);
  if (gArchiveReader.Open(path) != kStatusOk) return kStatusRead;

  snprintf(path, sizeof(path), "%s/update.manifest", gSourcePath);
  int status = ExtractManifest(path);
  if (status != kStatusOk) {
    gArchiveReader.Close();
    return status;
  }

  int fd = open(path, O_RDONLY);
  char* text = nullptr;
  status = fd < 0 ? kStatusRead : ReadWholeFile(fd, SIZE_MAX - 1, &text, nullptr);
  if (status == kStatusOk) status = RunActions(text);
  free(text);
  if (fd >= 0) close(fd);
  gArchiveReader.Close();
  return status;
}

void UpdateThreadFunc(void* /*arg*/) {
  int status = RunUpdate();
  if (status == kStatusOk) {
    LogPrintf("succeeded\n");
  } else {
    LogPrintf("failed: %d\n", status);
  }
  WriteStatusFile(gSourcePath, status);
  LogPrintf("calling QuitProgressUI\n");
  QuitProgressUI();
}
