// Any pair of files: the patch made from one to the other, applied by the
// updater's own code, gives the second file back.
// Input: two bytes giving the old file's share of the rest, then the bytes.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "patch_maker.h"
#include "status.h"
#include "ups.h"

namespace {

int MemoryFile(const unsigned char* data, size_t size) {
  const int fd = memfd_create("fuzz", 0);
  if (fd < 0) abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t rest = size - 2;
  const size_t old_size = rest == 0 ? 0 : (static_cast<size_t>(data[0]) << 8 | data[1]) % (rest + 1);
  const unsigned char* old_data = data + 2;
  const unsigned char* new_data = old_data + old_size;
  const size_t new_size = rest - old_size;

  std::vector<unsigned char> patch;
  if (MakePatch(old_data, old_size, new_data, new_size, &patch) != kStatusOk) abort();

  const int patch_fd = MemoryFile(patch.data(), patch.size());
  const int out_fd = memfd_create("out", 0);
  UPSPatchHeader header;
  if (UPS_ReadHeader(patch_fd, &header) != kStatusOk) abort();
  if (header.source_size != old_size || header.source_crc32 != UPS_Crc32(old_data, old_size)) abort();
  if (UPS_ApplyPatch(&header, patch_fd, old_data, out_fd) != kStatusOk) abort();
  const off_t out_size = lseek(out_fd, 0, SEEK_END);
  if (out_size != static_cast<off_t>(new_size)) abort();
  std::vector<unsigned char> out(new_size);
  if (new_size > 0 && pread(out_fd, out.data(), new_size, 0) != out_size) abort();
  if (new_size > 0 && memcmp(out.data(), new_data, new_size) != 0) abort();
  close(patch_fd);
  close(out_fd);
  return 0;
}
