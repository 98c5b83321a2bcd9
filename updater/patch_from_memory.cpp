#include "patch_from_memory.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "exe_image.h"
#include "exe_patch.h"
#include "status.h"

namespace {

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The executable patch: label the source, apply the inner patch in pieces,
// put the labels' addresses back in the result and check it.
int ApplyExecutable(const UPEPatchHeader& header, const unsigned char* patch, size_t size,
                    FileBytes* mapped, int threads, UPSWriter writer, void* context,
                    const PatchBytesDone& done) {
  if (header.inner_size < kUPSHeaderSize) return kStatusBadData;
  const unsigned char* at = patch + kUPEHeaderSize;
  std::vector<ExeRegion> regions;
  std::vector<uint32_t> deltas;
  try {
    regions.resize(header.region_count);
    for (ExeRegion& region : regions) {
      region = {ReadBE32(at), ReadBE32(at + 4), ReadBE32(at + 8), ReadBE32(at + 12)};
      at += kUPERegionSize;
    }
    if (!ExeRegionsValid(regions, header.dest_size)) return kStatusBadData;
    deltas.resize(header.label_count);
    for (uint32_t& delta : deltas) {
      delta = ReadBE32(at);
      at += kUPELabelSize;
    }
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  UPSPatchHeader inner;
  UPS_DecodeHeader(at, &inner);
  if (UPS_CheckHeader(&inner) != kStatusOk || UPS_PatchSize(&inner) != header.inner_size ||
      inner.source_size != header.source_size || inner.source_crc32 != header.source_crc32 ||
      inner.dest_size != header.dest_size || static_cast<size_t>(at - patch) + header.inner_size != size) {
    return kStatusBadData;
  }

  unsigned char* const source = mapped->data();
  // Every byte of the result is written by the inner patch: left unzeroed,
  // its pages are touched once.
  std::unique_ptr<unsigned char[]> result;
  std::vector<uint32_t> addresses;
  {
    ExeLabelled old_file;
    int status = UPE_LabelInPlace(source, header.source_size, &old_file, threads);
    if (status != kStatusOk) return status;
    if (mapped->mapped()) {
      // Only the labels' targets are needed from here on: the mapping's
      // pages are given back rather than unlabelled.
      std::vector<ExeReference>().swap(old_file.refs);
      std::vector<ExeRegion>().swap(old_file.regions);
    }
    try {
      result.reset(new unsigned char[header.dest_size > 0 ? header.dest_size : 1]);
      status = ApplyPatchInPiecesInto(inner, at + kUPSHeaderSize, source, threads, result.get(),
                                      header.dest_size, done);
      if (status == kStatusOk) UPE_DecodeLabels(deltas, old_file.targets, &addresses);
    } catch (const std::bad_alloc&) {
      status = kStatusNoMemory;
    }
    if (mapped->mapped()) {
      mapped->DropAll();
    } else {
      ExeUnlabelOnThreads(source, old_file.refs, old_file.targets, threads);
    }
    if (status != kStatusOk) return status;
  }
  bool no_memory = false;
  if (!ExeUnlabelFile(result.get(), header.dest_size, regions, addresses, &no_memory, threads)) {
    return no_memory ? kStatusNoMemory : kStatusBadData;
  }
  if (UPS_Crc32Parallel(result.get(), header.dest_size, threads) != header.dest_crc32) return kStatusBadData;
  return writer(context, result.get(), header.dest_size) ? kStatusOk : kStatusWrite;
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
