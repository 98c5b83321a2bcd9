#include "change_choice.h"

#include <bzlib.h>

#include <memory>
#include <new>

#include "patch_maker.h"
#include "status.h"

int Bzip2Size(const unsigned char* data, size_t size, size_t* compressed_size) {
  // bzip2 never grows data by more than 1% plus 600 bytes.
  const size_t capacity = size + size / 100 + 600;
  if (capacity > UINT32_MAX) return kStatusBadData;
  std::unique_ptr<char[]> out(new (std::nothrow) char[capacity]);
  if (!out) return kStatusNoMemory;
  static char empty = 0;
  char* source = size == 0 ? &empty : reinterpret_cast<char*>(const_cast<unsigned char*>(data));
  unsigned int out_size = static_cast<unsigned int>(capacity);
  const int result = BZ2_bzBuffToBuffCompress(out.get(), &out_size, source,
                                              static_cast<unsigned int>(size), 9, 0, 0);
  if (result == BZ_MEM_ERROR) return kStatusNoMemory;
  if (result != BZ_OK) return kStatusBadData;
  *compressed_size = out_size;
  return kStatusOk;
}

int ChooseChange(const std::vector<unsigned char>& old_bytes,
                 const std::vector<unsigned char>& new_bytes, ChangeChoice* choice) {
  choice->use_patch = false;
  choice->patch.clear();
  std::vector<unsigned char> patch;
  int status = MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(), new_bytes.size(),
                         &patch);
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
