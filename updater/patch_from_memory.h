#ifndef updater_patch_from_memory_h__
#define updater_patch_from_memory_h__

// Applies a whole patch of either kind held in memory (a patch item kept
// from its extraction, or a mapped temporary patch file), its plain part
// in pieces on several threads (patch_pieces.h). The results are those of
// AnyPatchApplyTo on the same bytes read from a file: the same output, the
// same status, and for an executable patch nothing written before the
// result is whole and checked, the source labelled in place while it works
// and the same again at the end (a mapped source by giving its changed
// pages back as soon as the inner patch is applied: they are read again
// from the file, and do not wait beside the result).

#include <cstddef>

#include "any_patch.h"
#include "mapped_file_bytes.h"
#include "patch_pieces.h"

// `patch` holds the whole patch, `size` bytes, whose header is `header`
// (AnyPatchDecodeHeader's, with the size it gives equal to `size`).
int ApplyPatchFromMemory(const AnyPatchHeader& header, const unsigned char* patch, size_t size,
                         FileBytes* source, int threads, UPSWriter writer, void* context,
                         const PatchBytesDone& done = nullptr);

// Decodes and checks the header of the patch of `size` bytes at `patch`
// as AnyPatchReadHeader does the header of a file of those bytes, but with
// a whole header required: false for anything else (the caller then takes
// the file's way, which fails as it would).
bool DecodeWholePatchHeader(const unsigned char* patch, size_t size, AnyPatchHeader* header);

#endif  // updater_patch_from_memory_h__
