#include "change_choice.h"

#include "bzip2_parallel.h"
#include "exe_patch_maker.h"
#include "patch_maker.h"
#include "status.h"

int Bzip2Size(const unsigned char* data, size_t size, size_t* compressed_size) {
  // The same stream the archive writer makes, on every core the patch maker
  // uses: only its length is wanted.
  std::vector<unsigned char> compressed;
  const int status = Bzip2CompressParallel(data, size, PatchThreads(), &compressed);
  if (status != kStatusOk) return status;
  *compressed_size = compressed.size();
  return kStatusOk;
}

int ChooseChange(const std::vector<unsigned char>& old_bytes,
                 const std::vector<unsigned char>& new_bytes, ChangeChoice* choice) {
  choice->use_patch = false;
  choice->patch.clear();
  std::vector<unsigned char> patch;
  // Of the plain patch and (for x86-64 programs) the executable one, the
  // smaller after compression.
  int status = MakeSmallestPatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                 new_bytes.size(), PatchThreads(), &patch);
  if (status != kStatusOk) return status;
  size_t patch_size = 0;
  size_t whole_size = 0;
  status = Bzip2Size(patch.data(), patch.size(), &patch_size);
  if (status == kStatusOk) status = Bzip2Size(new_bytes.data(), new_bytes.size(), &whole_size);
  if (status != kStatusOk) return status;
  if (patch_size < whole_size) {
    choice->use_patch = true;
    choice->patch.swap(patch);
  }
  return kStatusOk;
}
