#include "patch_from_memory.h"

#include <cstring>

#include "exe_patch.h"
#include "status.h"

namespace {

// A mapped source is left labelled and its pages given back once the inner
// patch is applied: they are read again from the file, and do not wait
// beside the result. A source on the heap is put back in place.
void DropMappedPages(void* context) { static_cast<FileBytes*>(context)->DropAll(); }

int ApplyExecutable(const UPEPatchHeader& header, const unsigned char* patch, size_t size, FileBytes* source,
                    int threads, UPSWriter writer, void* context, const PatchBytesDone& done) {
  UPEApplyOptions options;
  options.threads = threads;
  options.keep_source = !source->mapped();
  if (source->mapped()) {
    options.release = DropMappedPages;
    options.release_context = source;
  }
  options.inner_done = DoneOf(done);
  options.inner_done_context = DoneContext(done);
  return UPE_ApplyPatchMemory(&header, patch + kUPEHeaderSize, size - kUPEHeaderSize, source->data(), options,
                              writer, context);
}

}  // namespace

bool DecodeWholePatchHeader(const unsigned char* patch, size_t size, AnyPatchHeader* header) {
  if (size < AnyPatchHeaderSize(patch, size)) return false;
  uint64_t whole = 0;
  if (AnyPatchDecodeHeader(patch, header, &whole) != kStatusOk) return false;
  if (header->executable && memcmp(header->exe.magic, kUPEMagic, sizeof kUPEMagic) != 0) return false;
  return whole == size;
}

int ApplyPatchFromMemory(const AnyPatchHeader& header, const unsigned char* patch, size_t size,
                         FileBytes* source, int threads, UPSWriter writer, void* context,
                         const PatchBytesDone& done) {
  if (header.executable) return ApplyExecutable(header.exe, patch, size, source, threads, writer, context, done);
  (void)size;
  return ApplyPatchInPieces(header.plain, patch + kUPSHeaderSize, source->data(), threads, writer, context, done);
}
