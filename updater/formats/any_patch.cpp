// Either kind of binary patch, told apart by its magic.

#include "any_patch.h"

#include <unistd.h>

#include <cstring>

#include "status.h"

bool AnyPatchIsExecutable(const unsigned char* bytes, size_t size) {
  return size >= sizeof kUPEMagic && memcmp(bytes, kUPEMagic, sizeof kUPEMagic) == 0;
}

size_t AnyPatchHeaderSize(const unsigned char* bytes, size_t size) {
  if (size < sizeof kUPEMagic) return kAnyPatchHeaderMax;
  return AnyPatchIsExecutable(bytes, size) ? kUPEHeaderSize : kUPSHeaderSize;
}

int AnyPatchDecodeHeader(const unsigned char* bytes, AnyPatchHeader* header, uint64_t* patch_size) {
  header->executable = AnyPatchIsExecutable(bytes, sizeof kUPEMagic);
  if (header->executable) {
    UPE_DecodeHeader(bytes, &header->exe);
    *patch_size = UPE_PatchSize(&header->exe);
    return kStatusOk;
  }
  UPS_DecodeHeader(bytes, &header->plain);
  *patch_size = UPS_PatchSize(&header->plain);
  return UPS_CheckHeader(&header->plain) == kStatusOk ? kStatusOk : kStatusBadData;
}

int AnyPatchReadHeader(int fd, AnyPatchHeader* header) {
  unsigned char magic[sizeof kUPEMagic];
  const ssize_t got = pread(fd, magic, sizeof magic, 0);
  header->executable = got == static_cast<ssize_t>(sizeof magic) && AnyPatchIsExecutable(magic, sizeof magic);
  return header->executable ? UPE_ReadHeader(fd, &header->exe) : UPS_ReadHeader(fd, &header->plain);
}

bool AnyPatchSameHeader(const AnyPatchHeader& a, const AnyPatchHeader& b) {
  if (a.executable != b.executable) return false;
  // Both header structs are fields of 4 bytes after an 8-byte magic: no
  // padding to compare.
  return a.executable ? memcmp(&a.exe, &b.exe, sizeof a.exe) == 0
                      : memcmp(&a.plain, &b.plain, sizeof a.plain) == 0;
}

int AnyPatchApplyTo(const AnyPatchHeader& header, int patch_fd, unsigned char* source,
                    UPSWriter writer, void* context) {
  if (header.executable) return UPE_ApplyPatchTo(&header.exe, patch_fd, source, writer, context);
  return UPS_ApplyPatchTo(&header.plain, patch_fd, source, writer, context);
}

int AnyPatchApply(const AnyPatchHeader& header, int patch_fd, unsigned char* source, int dest_fd) {
  if (header.executable) return UPE_ApplyPatch(&header.exe, patch_fd, source, dest_fd);
  return UPS_ApplyPatch(&header.plain, patch_fd, source, dest_fd);
}
