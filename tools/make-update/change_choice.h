#ifndef make_update_change_choice_h__
#define make_update_change_choice_h__

// Whether a changed file travels as a patch or whole.

#include <cstddef>
#include <vector>

// Size of `size` bytes after bzip2 compression at block size 9, the way the
// archive stores every item. Returns an updater status code.
int Bzip2Size(const unsigned char* data, size_t size, size_t* compressed_size);

// Result of ChooseChange. Copyable value.
struct ChangeChoice {
  bool use_patch = false;
  std::vector<unsigned char> patch;  // the uncompressed patch when use_patch
};

// Makes the patch from `old_bytes` to `new_bytes` and keeps it when its
// compressed size is smaller than that of the new file. Returns an updater
// status code (that of the patch maker or of the compressor).
int ChooseChange(const std::vector<unsigned char>& old_bytes,
                 const std::vector<unsigned char>& new_bytes, ChangeChoice* choice);

#endif  // make_update_change_choice_h__
