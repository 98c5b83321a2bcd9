// Input: a whole update archive. Indexes it and extracts every item.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "archive_reader.h"
#include "upk.h"

namespace {

// One scratch file for the whole run, rewritten for each input.
const char* ScratchPath() {
  static char path[] = "/tmp/fuzz-upk-XXXXXX";
  static bool made = false;
  if (!made) {
    const int fd = mkstemp(path);
    if (fd < 0) abort();
    close(fd);
    atexit([] { unlink(path); });
    made = true;
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = ScratchPath();
  FILE* file = fopen(path, "wb");
  if (!file) abort();
  if (size > 0 && fwrite(data, size, 1, file) != 1) abort();
  fclose(file);

  ArchiveReader reader;
  if (reader.Open(path) != 0) return 0;
  FILE* sink = fopen("/dev/null", "wb");
  if (!sink) abort();
  for (UpkItem* head : reader.Handle()->buckets) {
    for (UpkItem* item = head; item; item = item->next) {
      if (upk_find_item(reader.Handle(), item->name) == nullptr) abort();  // every name is found
      reader.ExtractItemToStream(item, sink);
      char buffer[64];
      upk_read(reader.Handle(), item, item->data_length, buffer, sizeof buffer);
    }
  }
  fclose(sink);
  return 0;
}
