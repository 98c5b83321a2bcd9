#include "exe_patch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "file_read.h"
#include "status.h"

namespace {

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void WriteBE32(uint32_t value, unsigned char* p) {
  for (int k = 0; k < 4; k++) p[k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

bool WriteToFd(void* context, const unsigned char* data, size_t size) {
  const int fd = *static_cast<int*>(context);
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Collects the inner patch's output, never more than the header's size.
struct BoundedBuffer {
  std::vector<unsigned char>* bytes;
  size_t limit;
  bool overflow = false;
};

bool AppendBounded(void* context, const unsigned char* data, size_t size) {
  auto* out = static_cast<BoundedBuffer*>(context);
  if (size > out->limit - out->bytes->size()) {
    out->overflow = true;
    return false;
  }
  out->bytes->insert(out->bytes->end(), data, data + size);
  return true;
}

// Reads `count` big-endian 32-bit numbers.
int ReadNumbers(int fd, size_t count, std::vector<uint32_t>* numbers) {
  std::vector<unsigned char> raw;
  try {
    raw.resize(count * 4);
    numbers->resize(count);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  const int status = ReadExactly(fd, raw.data(), raw.size());
  if (status != kStatusOk) return status;
  for (size_t i = 0; i < count; i++) (*numbers)[i] = ReadBE32(raw.data() + 4 * i);
  return kStatusOk;
}

// Rebuilds the new file from the labelled old file and the inner patch at
// the current position of `patch_fd`.
int RebuildNewFile(const UPEPatchHeader* header, int patch_fd, unsigned char* source,
                   std::vector<ExeRegion>* regions, const std::vector<uint32_t>& deltas,
                   std::vector<unsigned char>* result) {
  unsigned char inner_bytes[kUPSHeaderSize];
  int status = ReadExactly(patch_fd, inner_bytes, sizeof inner_bytes);
  if (status != kStatusOk) return status;
  UPSPatchHeader inner;
  UPS_DecodeHeader(inner_bytes, &inner);
  if (UPS_CheckHeader(&inner) != kStatusOk || UPS_PatchSize(&inner) != header->inner_size ||
      inner.source_size != header->source_size || inner.source_crc32 != header->source_crc32 ||
      inner.dest_size != header->dest_size) {
    return kStatusBadData;
  }

  std::vector<uint32_t> addresses;
  {
    ExeLabelled old_file;
    status = UPE_LabelInPlace(source, header->source_size, &old_file);
    if (status != kStatusOk) return status;
    try {
      result->reserve(header->dest_size);
      BoundedBuffer sink{result, header->dest_size};
      status = UPS_ApplyPatchTo(&inner, patch_fd, source, AppendBounded, &sink);
      if (sink.overflow) status = kStatusBadData;
      if (status == kStatusOk) UPE_DecodeLabels(deltas, old_file.targets, &addresses);
    } catch (const std::bad_alloc&) {
      status = kStatusNoMemory;
    }
    // The labels of the old file are indexes of its own table: always valid.
    ExeUnlabel(source, old_file.refs, old_file.targets);
    if (status != kStatusOk) return status;
  }
  if (result->size() != header->dest_size) return kStatusBadData;

  bool no_memory = false;
  if (!ExeUnlabelFile(result->data(), result->size(), *regions, addresses, &no_memory)) {
    return no_memory ? kStatusNoMemory : kStatusBadData;
  }
  if (UPS_Crc32(result->data(), result->size()) != header->dest_crc32) return kStatusBadData;
  return kStatusOk;
}

}  // namespace

void UPE_EncodeHeader(const UPEPatchHeader* header, unsigned char out[kUPEHeaderSize]) {
  memcpy(out, header->magic, sizeof header->magic);
  const uint32_t fields[] = {header->source_size,  header->source_crc32, header->dest_size,
                             header->dest_crc32,   header->region_count, header->label_count,
                             header->inner_size};
  for (size_t k = 0; k < 7; k++) WriteBE32(fields[k], out + 8 + 4 * k);
}

void UPE_DecodeHeader(const unsigned char in[kUPEHeaderSize], UPEPatchHeader* header) {
  memcpy(header->magic, in, sizeof header->magic);
  header->source_size = ReadBE32(in + 8);
  header->source_crc32 = ReadBE32(in + 12);
  header->dest_size = ReadBE32(in + 16);
  header->dest_crc32 = ReadBE32(in + 20);
  header->region_count = ReadBE32(in + 24);
  header->label_count = ReadBE32(in + 28);
  header->inner_size = ReadBE32(in + 32);
}

uint64_t UPE_PatchSize(const UPEPatchHeader* header) {
  return kUPEHeaderSize + uint64_t{header->region_count} * kUPERegionSize +
         uint64_t{header->label_count} * kUPELabelSize + header->inner_size;
}

int UPE_ReadHeader(int fd, UPEPatchHeader* header) {
  unsigned char bytes[kUPEHeaderSize];
  // A patch too short for its header is a damaged patch, like one whose
  // body is cut short.
  const int status = ReadExactly(fd, bytes, sizeof bytes);
  if (status != kStatusOk) return status;
  UPE_DecodeHeader(bytes, header);
  struct stat info;
  if (fstat(fd, &info) != 0) return kStatusRead;
  if (memcmp(header->magic, kUPEMagic, sizeof kUPEMagic) != 0) return kStatusBadData;
  if (info.st_size < 0 || UPE_PatchSize(header) != static_cast<uint64_t>(info.st_size)) {
    return kStatusBadData;
  }
  return kStatusOk;
}

int UPE_ApplyPatch(const UPEPatchHeader* header, int patch_fd, unsigned char* source, int dest_fd) {
  return UPE_ApplyPatchTo(header, patch_fd, source, WriteToFd, &dest_fd);
}

int UPE_ApplyPatchTo(const UPEPatchHeader* header, int patch_fd, unsigned char* source,
                     UPEWriter writer, void* context) {
  // The inner patch holds at least its own header.
  if (memcmp(header->magic, kUPEMagic, sizeof kUPEMagic) != 0 || header->inner_size < kUPSHeaderSize) {
    return kStatusBadData;
  }
  std::vector<uint32_t> region_words;
  int status = ReadNumbers(patch_fd, size_t{header->region_count} * 4, &region_words);
  if (status != kStatusOk) return status;
  std::vector<ExeRegion> regions;
  try {
    regions.resize(header->region_count);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  for (size_t i = 0; i < regions.size(); i++) {
    regions[i] = {region_words[4 * i], region_words[4 * i + 1], region_words[4 * i + 2],
                  region_words[4 * i + 3]};
  }
  region_words = std::vector<uint32_t>();
  if (!ExeRegionsValid(regions, header->dest_size)) return kStatusBadData;
  std::vector<uint32_t> deltas;
  status = ReadNumbers(patch_fd, header->label_count, &deltas);
  if (status != kStatusOk) return status;

  std::vector<unsigned char> result;
  status = RebuildNewFile(header, patch_fd, source, &regions, deltas, &result);
  if (status != kStatusOk) return status;
  return writer(context, result.data(), result.size()) ? kStatusOk : kStatusWrite;
}

int UPE_LabelInPlace(unsigned char* data, size_t size, ExeLabelled* out) {
  if (!ExeAnalyzeFile(data, size, &out->regions, &out->refs)) {
    return out->regions.empty() ? kStatusBadData : kStatusNoMemory;
  }
  return ExeLabelInPlace(data, out->refs, &out->targets) ? kStatusOk : kStatusNoMemory;
}

int UPE_LabelFile(const unsigned char* data, size_t size, ExeLabelled* out) {
  if (!ExeAnalyzeFile(data, size, &out->regions, &out->refs)) {
    return out->regions.empty() ? kStatusBadData : kStatusNoMemory;
  }
  try {
    out->bytes.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  return ExeLabelInPlace(out->bytes.data(), out->refs, &out->targets) ? kStatusOk : kStatusNoMemory;
}

void UPE_DecodeLabels(const std::vector<uint32_t>& deltas, const std::vector<uint32_t>& old_targets,
                      std::vector<uint32_t>* addresses) {
  addresses->resize(deltas.size());
  uint32_t moved = 0;
  for (size_t i = 0; i < deltas.size(); i++) {
    if (i < old_targets.size()) {
      moved += deltas[i];
      (*addresses)[i] = old_targets[i] + moved;
    } else {
      (*addresses)[i] = (i == 0 ? 0 : (*addresses)[i - 1]) + deltas[i];
    }
  }
}

void UPE_EncodeLabels(const std::vector<uint32_t>& addresses,
                      const std::vector<uint32_t>& old_targets, std::vector<uint32_t>* deltas) {
  deltas->resize(addresses.size());
  uint32_t moved = 0;
  for (size_t i = 0; i < addresses.size(); i++) {
    if (i < old_targets.size()) {
      (*deltas)[i] = addresses[i] - old_targets[i] - moved;
      moved = addresses[i] - old_targets[i];
    } else {
      (*deltas)[i] = addresses[i] - (i == 0 ? 0 : addresses[i - 1]);
    }
  }
}
