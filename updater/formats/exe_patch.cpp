#include "exe_patch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "exe_code_scan.h"
#include "file_read.h"
#include "status.h"
#include "usable_cores.h"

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

// The patch after its header, taken apart: the new file's regions, the
// label deltas and the inner patch.
struct PatchBody {
  std::vector<ExeRegion> regions;
  std::vector<uint32_t> deltas;
  UPSPatchHeader inner{};
  const unsigned char* inner_body = nullptr;
  size_t inner_body_size = 0;
};

int ParseBody(const UPEPatchHeader* header, const unsigned char* body, size_t body_size, PatchBody* out) {
  // The inner patch holds at least its own header.
  if (memcmp(header->magic, kUPEMagic, sizeof kUPEMagic) != 0 || header->inner_size < kUPSHeaderSize ||
      body_size < UPE_PatchSize(header) - kUPEHeaderSize) {
    return kStatusBadData;
  }
  try {
    out->regions.resize(header->region_count);
    out->deltas.resize(header->label_count);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  const unsigned char* at = body;
  for (ExeRegion& region : out->regions) {
    region = {ReadBE32(at), ReadBE32(at + 4), ReadBE32(at + 8), ReadBE32(at + 12)};
    at += kUPERegionSize;
  }
  if (!ExeRegionsValid(out->regions, header->dest_size)) return kStatusBadData;
  for (uint32_t& delta : out->deltas) {
    delta = ReadBE32(at);
    at += kUPELabelSize;
  }
  UPS_DecodeHeader(at, &out->inner);
  const UPSPatchHeader& inner = out->inner;
  if (UPS_CheckHeader(&inner) != kStatusOk || UPS_PatchSize(&inner) != header->inner_size ||
      inner.source_size != header->source_size || inner.source_crc32 != header->source_crc32 ||
      inner.dest_size != header->dest_size) {
    return kStatusBadData;
  }
  out->inner_body = at + kUPSHeaderSize;
  out->inner_body_size = header->inner_size - kUPSHeaderSize;
  return kStatusOk;
}

// Labels the old file, applies the inner patch straight into `result`
// (dest_size bytes) and works out the new file's label addresses; then the
// old file is put back (or left labelled) and the inputs are released.
int ApplyInner(const UPEPatchHeader* header, const PatchBody& body, unsigned char* source,
               const UPEApplyOptions& options, unsigned char* result, std::vector<uint32_t>* addresses) {
  ExeLabelled old_file;
  int status = UPE_LabelInPlace(source, header->source_size, &old_file, options.threads);
  if (status != kStatusOk) {
    if (options.release != nullptr) options.release(options.release_context);
    return status;
  }
  if (!options.keep_source) old_file.refs = std::vector<ExeReference>();
  size_t made = 0;
  status = UPS_ApplyPatchMemoryInto(&body.inner, body.inner_body, body.inner_body_size, source,
                                    options.threads, result, header->dest_size, &made, options.inner_done,
                                    options.inner_done_context);
  // More output than dest_size is a bad patch like any other.
  if (status == kStatusWrite || (status == kStatusOk && made != header->dest_size)) status = kStatusBadData;
  if (status == kStatusOk) {
    try {
      UPE_DecodeLabels(body.deltas, old_file.targets, addresses);
    } catch (const std::bad_alloc&) {
      status = kStatusNoMemory;
    }
  }
  // The labels of the old file are indexes of its own table: always valid.
  if (options.keep_source) ExeUnlabelOnThreads(source, old_file.refs, old_file.targets, options.threads);
  if (options.release != nullptr) options.release(options.release_context);
  return status;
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
  if (memcmp(header->magic, kUPEMagic, sizeof kUPEMagic) != 0) return kStatusBadData;
  // Read the rest of the patch whole, once the file is known to hold it
  // (so that a damaged header never asks for more memory than the file).
  const uint64_t body_size = UPE_PatchSize(header) - kUPEHeaderSize;
  struct stat info;
  const off_t position = lseek(patch_fd, 0, SEEK_CUR);
  if (fstat(patch_fd, &info) != 0 || position < 0) return kStatusRead;
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) < position + body_size) {
    return kStatusBadData;
  }
  std::unique_ptr<unsigned char[]> body(new (std::nothrow) unsigned char[body_size]);
  if (!body) return kStatusNoMemory;
  const int status = ReadExactly(patch_fd, body.get(), body_size);
  if (status != kStatusOk) return status;
  UPEApplyOptions options;
  options.threads = UsableCores(kExeCodeScanThreads);
  // The patch's bytes are not needed while the result is unlabelled.
  options.release = [](void* held) { static_cast<std::unique_ptr<unsigned char[]>*>(held)->reset(); };
  options.release_context = &body;
  return UPE_ApplyPatchMemory(header, body.get(), body_size, source, options, writer, context);
}

int UPE_ApplyPatchMemory(const UPEPatchHeader* header, const unsigned char* body, size_t body_size,
                         unsigned char* source, const UPEApplyOptions& options, UPEWriter writer,
                         void* context) {
  PatchBody parts;
  int status = ParseBody(header, body, body_size, &parts);
  if (status != kStatusOk) {
    if (options.release != nullptr) options.release(options.release_context);
    return status;
  }
  // Not zeroed: the inner patch's threads write every byte, each taking the
  // page faults of its own pieces.
  std::unique_ptr<unsigned char[]> result(new (std::nothrow) unsigned char[header->dest_size]);
  if (!result) {
    if (options.release != nullptr) options.release(options.release_context);
    return kStatusNoMemory;
  }
  std::vector<uint32_t> addresses;
  status = ApplyInner(header, parts, source, options, result.get(), &addresses);
  if (status != kStatusOk) return status;
  bool no_memory = false;
  if (!ExeUnlabelFile(result.get(), header->dest_size, parts.regions, addresses, &no_memory,
                      options.threads)) {
    return no_memory ? kStatusNoMemory : kStatusBadData;
  }
  if (UPS_Crc32Parallel(result.get(), header->dest_size, options.threads) != header->dest_crc32) {
    return kStatusBadData;
  }
  return writer(context, result.get(), header->dest_size) ? kStatusOk : kStatusWrite;
}

int UPE_LabelInPlace(unsigned char* data, size_t size, ExeLabelled* out, int threads) {
  if (!ExeAnalyzeFile(data, size, &out->regions, &out->refs)) {
    return out->regions.empty() ? kStatusBadData : kStatusNoMemory;
  }
  return ExeLabelInPlace(data, out->refs, &out->targets, threads) ? kStatusOk : kStatusNoMemory;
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
