// Input: a whole patch file. Checks its header and applies it to a small
// fixed source of the header's size, cut to 256 bytes: from the file, and
// from memory on one thread, on three and into a buffer, which must all
// give the same status and bytes.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "status.h"
#include "ups.h"

namespace {

constexpr size_t kSourceCapacity = 256;

bool Append(void* context, const unsigned char* data, size_t size) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
  return true;
}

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
    std::string from_file;
    const int status = UPS_ApplyPatchTo(&header, patch_fd, source, Append, &from_file);
    const unsigned char* body = data + kUPSHeaderSize;
    const size_t body_size = size - kUPSHeaderSize;
    std::string from_memory;
    if (UPS_ApplyPatchMemory(&header, body, body_size, source, Append, &from_memory) != status ||
        from_memory != from_file) {
      abort();
    }
    std::string parallel;
    if (UPS_ApplyPatchMemoryParallel(&header, body, body_size, source, 3, Append, &parallel) != status ||
        parallel != from_file) {
      abort();
    }
    std::string into(from_file.size(), '\0');
    size_t made = 0;
    if (UPS_ApplyPatchMemoryInto(&header, body, body_size, source, 3,
                                 reinterpret_cast<unsigned char*>(into.data()), into.size(), &made) != status ||
        made != from_file.size() || into != from_file) {
      abort();
    }
    free(source);
  }
  close(patch_fd);
  return 0;
}
