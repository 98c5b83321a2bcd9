// Input: a whole patch file. Checks its header and applies it to a small
// fixed source of the header's size, cut to 256 bytes.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "status.h"
#include "ups.h"

namespace {

constexpr size_t kSourceCapacity = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The patch lives in memory: the reader needs only a descriptor whose
  // size fstat reports.
  const int patch_fd = memfd_create("patch", MFD_CLOEXEC);
  if (patch_fd < 0) abort();
  if (size > 0 && write(patch_fd, data, size) != static_cast<ssize_t>(size)) abort();
  if (lseek(patch_fd, 0, SEEK_SET) != 0) abort();
  UPSPatchHeader header;
  if (UPS_ReadHeader(patch_fd, &header) == kStatusOk) {
    // A source of exactly source_size bytes (at most the capacity), so that
    // any read beyond it is caught.
    if (header.source_size > kSourceCapacity) header.source_size = kSourceCapacity;
    auto* source = static_cast<unsigned char*>(malloc(header.source_size > 0 ? header.source_size : 1));
    for (uint32_t i = 0; i < header.source_size; ++i) source[i] = static_cast<unsigned char>(i * 7 + 3);
    const int sink = open("/dev/null", O_WRONLY);
    if (sink < 0) abort();
    UPS_ApplyPatch(&header, patch_fd, source, sink);
    close(sink);
    free(source);
  }
  close(patch_fd);
  return 0;
}
