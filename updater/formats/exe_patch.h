#ifndef updater_formats_exe_patch_h__
#define updater_formats_exe_patch_h__

// The "UPDIFX10" patch: a binary patch of x86-64 ELF files made in a space
// where each reference to an address is a label (exe_image.h), so that code
// which moved by a few bytes still matches its old self.
//
// Layout (integers 32-bit big-endian):
//   0  magic "UPDIFX10"
//   8  source_size, 12 source_crc32 (UPS_Crc32) of the file it applies to
//   16 dest_size, 20 dest_crc32 of the file it makes
//   24 region_count, 28 label_count, 32 inner_size
//   36 region_count regions of the new file, 16 bytes each: kind, offset,
//      size, low 32 bits of the address
//      label_count label deltas, 4 bytes each (UPE_DecodeLabels): the new
//      file's address of label i less its prediction
//      an "UPDIFF10" patch of inner_size bytes from the labelled old file
//      to the labelled new file, whose header repeats source_size,
//      source_crc32 and dest_size
// Nothing follows the inner patch.
//
// Applying: label the old file (its regions read from its own ELF headers),
// apply the inner patch, find the references of the result with the
// regions of the patch and put each label's address back, then check the
// size and checksum of the result before any byte of it is written.
//
// Every result is an updater status code (status.h). Nothing is logged.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exe_image.h"
#include "ups.h"

inline constexpr char kUPEMagic[8] = {'U', 'P', 'D', 'I', 'F', 'X', '1', '0'};
inline constexpr size_t kUPEHeaderSize = 36;
inline constexpr size_t kUPERegionSize = 16;
inline constexpr size_t kUPELabelSize = 4;

// The header, numeric fields in host order.
struct UPEPatchHeader {
  char magic[8];
  uint32_t source_size;
  uint32_t source_crc32;
  uint32_t dest_size;
  uint32_t dest_crc32;
  uint32_t region_count;
  uint32_t label_count;
  uint32_t inner_size;
};

void UPE_EncodeHeader(const UPEPatchHeader* header, unsigned char out[kUPEHeaderSize]);
void UPE_DecodeHeader(const unsigned char in[kUPEHeaderSize], UPEPatchHeader* header);

// The size of the whole patch that `header` describes.
uint64_t UPE_PatchSize(const UPEPatchHeader* header);

// Reads the header from the current position (the start) of the open patch
// file `fd`, leaving the file just after it. kStatusRead: a read fails, or
// no file status. kStatusBadData: fewer bytes than a header, a wrong magic,
// or a file size other than UPE_PatchSize.
int UPE_ReadHeader(int fd, UPEPatchHeader* header);

// Where UPE_ApplyPatchTo sends the patched file: true when all was taken.
typedef bool (*UPEWriter)(void* context, const unsigned char* data, size_t size);

// Reads the rest of the patch from the current position of `patch_fd` and
// writes the patched file to `dest_fd`, in one piece once it is complete
// and checked. `source` holds header->source_size bytes whose checksum the
// caller has checked; they are labelled in place while the patch is applied
// (no copy of them is made) and are the same again when the call returns,
// whatever its outcome. kStatusNoMemory; kStatusRead: a read fails;
// kStatusBadData: the patch is inconsistent (its inner patch, its regions or
// labels, an old file that is no x86-64 ELF file) or the result's size or
// checksum differs from the header; kStatusWrite: a short or failed write.
int UPE_ApplyPatch(const UPEPatchHeader* header, int patch_fd, unsigned char* source, int dest_fd);
int UPE_ApplyPatchTo(const UPEPatchHeader* header, int patch_fd, unsigned char* source,
                     UPEWriter writer, void* context);

// How UPE_ApplyPatchMemory works.
struct UPEApplyOptions {
  // Threads for the labels, the inner patch and the checksum (1: this one).
  int threads = 1;
  // False: `source` is left labelled (the caller drops it) instead of put
  // back, and its references are not kept while the inner patch is applied.
  bool keep_source = true;
  // When not null, called once (on every outcome) as soon as `source` and
  // the patch's bytes are no longer read, so that the caller may free them
  // before the result is unlabelled.
  void (*release)(void* context) = nullptr;
  void* release_context = nullptr;
  // When not null, told which bytes of the inner patch's blocks no later
  // piece reads (UPS_ApplyPatchMemoryInto's `done`).
  UPSBytesDone inner_done = nullptr;
  void* inner_done_context = nullptr;
};

// UPE_ApplyPatch with the rest of the patch in memory: `body` holds the
// body_size bytes that follow the header (UPE_PatchSize(header) -
// kUPEHeaderSize; fewer: kStatusBadData). The inner patch is applied
// straight into the result, in pieces on options.threads threads, and the
// result goes to `writer` in one piece once it is checked. The statuses and
// the bytes are those of UPE_ApplyPatchTo (whose patch is read whole and
// applied here, on the usable cores).
int UPE_ApplyPatchMemory(const UPEPatchHeader* header, const unsigned char* body, size_t body_size,
                         unsigned char* source, const UPEApplyOptions& options, UPEWriter writer,
                         void* context);

// The labelled form of a file (shared by the maker and the applier): its
// regions, its references, its sorted distinct targets and a copy of its
// bytes with every reference field replaced by the index of its target.
struct ExeLabelled {
  std::vector<ExeRegion> regions;
  std::vector<ExeReference> refs;
  std::vector<uint32_t> targets;
  std::vector<unsigned char> bytes;
};

// Fills `*out` for the `size` bytes at `data`. kStatusBadData when they are
// no x86-64 ELF file; kStatusNoMemory.
int UPE_LabelFile(const unsigned char* data, size_t size, ExeLabelled* out);

// The same with the bytes labelled where they are (`out->bytes` stays
// empty); ExeUnlabel(data, out->refs, out->targets) undoes it. `data` is
// unchanged on failure. The labels are given on up to `threads` threads,
// the same bytes as on one.
int UPE_LabelInPlace(unsigned char* data, size_t size, ExeLabelled* out, int threads = 1);

// The new file's label addresses from the stored deltas, and back. An old
// label's delta is from its old target moved as the label before it moved
// (so labels that moved together cost zeros); a label beyond the old ones
// is a delta from the address of the label before it. (Deltas from where
// the inner patch's alignment puts each old target were tried: within 2%
// either way.)
void UPE_DecodeLabels(const std::vector<uint32_t>& deltas, const std::vector<uint32_t>& old_targets,
                      std::vector<uint32_t>* addresses);
void UPE_EncodeLabels(const std::vector<uint32_t>& addresses,
                      const std::vector<uint32_t>& old_targets, std::vector<uint32_t>* deltas);

#endif  // updater_formats_exe_patch_h__
