#ifndef updater_formats_any_patch_h__
#define updater_formats_any_patch_h__

// Either kind of binary patch, told apart by its magic: "UPDIFF10" (ups.h)
// and "UPDIFX10", the patch of x86-64 programs (exe_patch.h). The patch
// actions and `updiff --apply` read and apply both through these calls.
//
// Every result is an updater status code (status.h).

#include <cstddef>
#include <cstdint>

#include "exe_patch.h"
#include "ups.h"

// The larger of the two header sizes: what a reader must hold before it
// knows the whole header of either kind.
inline constexpr size_t kAnyPatchHeaderMax = kUPEHeaderSize > kUPSHeaderSize ? kUPEHeaderSize : kUPSHeaderSize;

struct AnyPatchHeader {
  bool executable = false;
  UPSPatchHeader plain{};
  UPEPatchHeader exe{};

  uint32_t SourceSize() const { return executable ? exe.source_size : plain.source_size; }
  uint32_t SourceCrc32() const { return executable ? exe.source_crc32 : plain.source_crc32; }
};

// Whether the first `size` bytes of a patch begin with the "UPDIFX10" magic.
bool AnyPatchIsExecutable(const unsigned char* bytes, size_t size);

// How many bytes the header of the patch that begins with `bytes` takes:
// kUPEHeaderSize for an executable patch, kUPSHeaderSize otherwise. `size`
// of at least 8 tells the kind; fewer bytes give the larger size.
size_t AnyPatchHeaderSize(const unsigned char* bytes, size_t size);

// Decodes and checks a whole header (AnyPatchHeaderSize bytes at `bytes`)
// and gives the size of the whole patch it describes. kStatusBadData: a
// plain header that fails UPS_CheckHeader.
int AnyPatchDecodeHeader(const unsigned char* bytes, AnyPatchHeader* header, uint64_t* patch_size);

// Reads the header of the open patch file `fd` from its start, leaving the
// file just after it; a file that does not begin with the executable magic
// is read as "UPDIFF10" (UPS_ReadHeader's statuses), one that does by
// UPE_ReadHeader.
int AnyPatchReadHeader(int fd, AnyPatchHeader* header);

// Whether two headers are the same kind with the same fields.
bool AnyPatchSameHeader(const AnyPatchHeader& a, const AnyPatchHeader& b);

// Applies the patch (read from the current position of `patch_fd`, just
// after its header) to `source`, which holds SourceSize() checked bytes,
// sending the result to `writer`. An executable patch labels `source` in
// place while it works and leaves it as it was.
int AnyPatchApplyTo(const AnyPatchHeader& header, int patch_fd, unsigned char* source,
                    UPSWriter writer, void* context);

// The same, writing the result to the descriptor `dest_fd`.
int AnyPatchApply(const AnyPatchHeader& header, int patch_fd, unsigned char* source, int dest_fd);

#endif  // updater_formats_any_patch_h__
