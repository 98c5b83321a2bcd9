#include "update_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "actions.h"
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

// Reads the whole file at `fd` into a new NUL-terminated buffer.
int ReadManifestText(int fd, char** text) {
  struct stat st;
  if (fstat(fd, &st) != 0) return kStatusRead;
  size_t size = static_cast<size_t>(st.st_size);
  char* buffer = static_cast<char*>(malloc(size + 1));
  if (!buffer) return kStatusNoMemory;
  size_t have = 0;
  while (have < size) {
    size_t want = size - have;
    if (want > INT_MAX) want = INT_MAX;
    ssize_t got = read(fd, buffer + have, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      free(buffer);
      return kStatusRead;
    }
    if (got == 0) {
      free(buffer);
      return kStatusBadData;
    }
    have += static_cast<size_t>(got);
  }
  buffer[size] = '\0';
  *text = buffer;
  return kStatusOk;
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
  status = fd < 0 ? kStatusRead : ReadManifestText(fd, &text);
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
