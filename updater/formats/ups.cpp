/*
 * Converts patch headers and control triples to and from their big-endian bytes, checks headers,
 * and loads patch bodies into memory for UPS_ApplyPatchMemory. On a patch descriptor
 * UPS_ReadHeader goes first: it leaves the position at byte 32, where the appliers here start
 * reading the blocks. UPS_ApplyPatch is UPS_ApplyPatchTo with a writer that sends the pieces to a
 * descriptor.
 */
#include "ups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_read.h"
#include "status.h"

namespace {

// Each byte is widened to unsigned before shifting; as a plain int, a first byte of 0x80 or more
// would overflow when shifted by 24.
uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void WriteBE32(uint32_t value, unsigned char* p) {
  p[0] = static_cast<unsigned char>(value >> 24);
  p[1] = static_cast<unsigned char>(value >> 16);
  p[2] = static_cast<unsigned char>(value >> 8);
  p[3] = static_cast<unsigned char>(value);
}

// Writes all `size` bytes, continuing after partial writes. False when a
// write fails or writes nothing.
bool WriteFully(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, or the loop might never end.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Fields are placed one by one at fixed offsets, so struct padding and host byte order never reach
// the file. The offsets must match those in UPS_DecodeHeader.
void UPS_EncodeHeader(const UPSPatchHeader* header, unsigned char out[kUPSHeaderSize]) {
  memcpy(out, header->magic, sizeof header->magic);
  WriteBE32(header->source_size, out + 8);
  WriteBE32(header->source_crc32, out + 12);
  WriteBE32(header->dest_size, out + 16);
  WriteBE32(header->control_size, out + 20);
  WriteBE32(header->diff_size, out + 24);
  WriteBE32(header->extra_size, out + 28);
}

void UPS_DecodeHeader(const unsigned char in[kUPSHeaderSize], UPSPatchHeader* header) {
  memcpy(header->magic, in, sizeof header->magic);
  header->source_size = ReadBE32(in + 8);
  header->source_crc32 = ReadBE32(in + 12);
  header->dest_size = ReadBE32(in + 16);
  header->control_size = ReadBE32(in + 20);
  header->diff_size = ReadBE32(in + 24);
  header->extra_size = ReadBE32(in + 28);
}

void UPS_EncodeControl(uint32_t diff_count, uint32_t extra_count, int32_t source_seek,
                       unsigned char out[kUPSControlTripleSize]) {
  WriteBE32(diff_count, out);
  WriteBE32(extra_count, out + 4);
  // A negative seek is stored in two's complement: -1 becomes FF FF FF FF.
  WriteBE32(static_cast<uint32_t>(source_seek), out + 8);
}

int UPS_CheckHeader(const UPSPatchHeader* header) {
  if (memcmp(header->magic, kUPSMagic, sizeof kUPSMagic) != 0) return kStatusBadData;
  // A partial last triple would be read across the end of the control block.
  if (header->control_size % kUPSControlTripleSize != 0) return kStatusBadData;
  if (header->diff_size > header->dest_size || header->extra_size > header->dest_size) {
    return kStatusBadData;
  }
  return kStatusOk;
}

uint64_t UPS_PatchSize(const UPSPatchHeader* header) {
  // Summed in 64 bits: block sizes that wrap around 32 bits must not pass.
  return uint64_t{header->control_size} + header->diff_size + header->extra_size + kUPSHeaderSize;
}

int UPS_ReadHeader(int fd, UPSPatchHeader* header) {
  unsigned char bytes[kUPSHeaderSize];
  if (ReadExactly(fd, bytes, sizeof bytes) != kStatusOk) return kStatusRead;
  UPS_DecodeHeader(bytes, header);

  struct stat info;
  if (fstat(fd, &info) != 0) return kStatusRead;

  const int status = UPS_CheckHeader(header);
  if (status != kStatusOk) return status;
  // The match is exact, so trailing bytes are refused as well as missing ones: blocks of 24, 100
  // and 10 bytes need a file of 166. The sign is tested before the cast, which would turn a
  // negative size into a huge one.
  if (info.st_size < 0 || UPS_PatchSize(header) != static_cast<uint64_t>(info.st_size)) {
    return kStatusBadData;
  }
  return kStatusOk;
}

namespace {

bool WriteToFd(void* context, const unsigned char* data, size_t size) {
  return WriteFully(*static_cast<int*>(context), data, size);
}


}  // namespace

int UPS_ApplyPatch(const UPSPatchHeader* header, int patch_fd, const unsigned char* source,
                   int dest_fd) {
  // The writer gets the address of this parameter, which stays valid until the call returns.
  return UPS_ApplyPatchTo(header, patch_fd, source, WriteToFd, &dest_fd);
}

int UPS_ApplyPatchTo(const UPSPatchHeader* header, int patch_fd, const unsigned char* source,
                     UPSWriter writer, void* context) {
  const uint64_t total64 =
      uint64_t{header->control_size} + header->diff_size + header->extra_size;
  // Can be true only where size_t is narrower than 64 bits.
  if (total64 > SIZE_MAX) return kStatusNoMemory;
  const size_t total = static_cast<size_t>(total64);

  // One byte at least, so that an empty body is not taken for a failed allocation.
  auto* body = static_cast<unsigned char*>(malloc(total > 0 ? total : 1));
  if (!body) return kStatusNoMemory;
  int status = ReadExactly(patch_fd, body, total);
  if (status == kStatusOk) status = UPS_ApplyPatchMemory(header, body, total, source, writer, context);
  free(body);
  return status;
}
