// The reader and applier of executable patches on any input, and the label
// transform on any file: the transform of an old file must come back to the
// same bytes, a patch that applies must give a result of its header's size
// and checksum, and the old file must be itself again afterwards.
// Input: four bytes giving the old file's share of the rest (big-endian),
// then the old file, then the patch.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exe_image.h"
#include "exe_patch.h"
#include "status.h"
#include "ups.h"

namespace {

bool Collect(void* context, const unsigned char* data, size_t size) {
  static_cast<std::vector<unsigned char>*>(context)->insert(
      static_cast<std::vector<unsigned char>*>(context)->end(), data, data + size);
  return true;
}

// The labelled form of `old` turns back into `old`.
void CheckTransform(const unsigned char* old_data, size_t old_size) {
  ExeLabelled labelled;
  if (UPE_LabelFile(old_data, old_size, &labelled) != kStatusOk) return;
  bool no_memory = false;
  if (!ExeUnlabelFile(labelled.bytes.data(), labelled.bytes.size(), labelled.regions,
                      labelled.targets, &no_memory)) {
    abort();
  }
  if (old_size > 0 && memcmp(labelled.bytes.data(), old_data, old_size) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t rest = size - 4;
  const uint32_t share = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
  const size_t old_size = share % (rest + 1);
  const unsigned char* old_data = data + 4;
  const unsigned char* patch = old_data + old_size;
  const size_t patch_size = rest - old_size;
  CheckTransform(old_data, old_size);

  const int fd = memfd_create("patch", 0);
  if (fd < 0) abort();
  if (patch_size > 0 && write(fd, patch, patch_size) != static_cast<ssize_t>(patch_size)) abort();
  lseek(fd, 0, SEEK_SET);
  UPEPatchHeader header;
  if (UPE_ReadHeader(fd, &header) == kStatusOk && header.source_size == old_size) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> source(old_data, old_data + old_size);
    if (UPE_ApplyPatchTo(&header, fd, source.data(), Collect, &out) == kStatusOk) {
      if (out.size() != header.dest_size || UPS_Crc32(out.data(), out.size()) != header.dest_crc32) {
        abort();
      }
    }
    // The old file, labelled in place while the patch applied, is restored.
    if (old_size > 0 && memcmp(source.data(), old_data, old_size) != 0) abort();
  }
  close(fd);
  return 0;
}
