// Reads arbitrary bytes as a strings file: the input is written to a
// temporary file, which ReadStrings then reads.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "strings_file.h"

namespace {

// One temporary file for the whole run, rewritten for each input.
const char* TempPath() {
  static char path[64] = "";
  if (!path[0]) {
    strcpy(path, "/tmp/strings-fuzz-XXXXXX");
    int fd = mkstemp(path);
    if (fd < 0) abort();
    close(fd);
    atexit([] { unlink(TempPath()); });
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = TempPath();
  FILE* fp = fopen(path, "wb");
  if (!fp) abort();
  if (size && fwrite(data, 1, size, fp) != size) abort();
  fclose(fp);
  StringTable table;
  memset(&table, 0, sizeof(table));
  if (ReadStrings(path, &table) == 0) {
    // Both labels end within their fields.
    if (!memchr(table.title, '\0', sizeof(table.title))) __builtin_trap();
    if (!memchr(table.info, '\0', sizeof(table.info))) __builtin_trap();
  }
  return 0;
}
