#include "ups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "crc32_bzip2.h"
#include "file_read.h"
#include "status.h"

namespace {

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
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Files to patch are checked whole before any is changed, so this runs over
// every byte of them: by carry-less multiplication where the processor has
// it, eight bytes a step by tables otherwise.
uint32_t UPS_Crc32(const unsigned char* data, size_t size) {
  const uint32_t crc = Crc32Bzip2CanFold() ? Crc32Bzip2Folded(0xFFFFFFFFu, data, size)
                                           : Crc32Bzip2Tables(0xFFFFFFFFu, data, size);
  return ~crc;
}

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
  if (info.st_size < 0 || UPS_PatchSize(header) != static_cast<uint64_t>(info.st_size)) {
    return kStatusBadData;
  }
  return kStatusOk;
}

namespace {

bool WriteToFd(void* context, const unsigned char* data, size_t size) {
  return WriteFully(*static_cast<int*>(context), data, size);
}


// The patched bytes gathered into large pieces for the writer: a patch of
// many short runs reaches the file in a few writes, not one per run.
class BufferedOutput {
 public:
  BufferedOutput(UPSWriter writer, void* context) : mWriter(writer), mContext(context) {}
  ~BufferedOutput() { free(mBuffer); }
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  bool Put(const unsigned char* data, size_t size) {
    if (!mBuffer && size < kSize) {
      mBuffer = static_cast<unsigned char*>(malloc(kSize));
      if (!mBuffer) return mWriter(mContext, data, size);  // unbuffered, then
    }
    if (mUsed + size > kSize && !Flush()) return false;
    if (!mBuffer || size >= kSize) return mWriter(mContext, data, size);
    memcpy(mBuffer + mUsed, data, size);
    mUsed += size;
    return true;
  }
  bool Flush() {
    const bool ok = mUsed == 0 || mWriter(mContext, mBuffer, mUsed);
    mUsed = 0;
    return ok;
  }

 private:
  static constexpr size_t kSize = 1 << 20;
  UPSWriter mWriter;
  void* mContext;
  unsigned char* mBuffer = nullptr;
  size_t mUsed = 0;
};

}  // namespace

int UPS_ApplyPatch(const UPSPatchHeader* header, int patch_fd, const unsigned char* source,
                   int dest_fd) {
  return UPS_ApplyPatchTo(header, patch_fd, source, WriteToFd, &dest_fd);
}

int UPS_ApplyPatchTo(const UPSPatchHeader* header, int patch_fd, const unsigned char* source,
                     UPSWriter writer, void* context) {
  const uint64_t total64 =
      uint64_t{header->control_size} + header->diff_size + header->extra_size;
  if (total64 > SIZE_MAX) return kStatusNoMemory;
  const size_t control_size = header->control_size;
  const size_t diff_size = header->diff_size;
  const size_t extra_size = header->extra_size;
  const size_t total = static_cast<size_t>(total64);

  // One byte at least, so that an empty body is not taken for a failed allocation.
  auto* body = static_cast<unsigned char*>(malloc(total > 0 ? total : 1));
  if (!body) return kStatusNoMemory;

  int status = ReadExactly(patch_fd, body, total);

  unsigned char* const control = body;
  unsigned char* const diff = body + control_size;
  const unsigned char* const extra = diff + diff_size;
  const size_t source_size = header->source_size;
  size_t control_pos = 0;
  size_t diff_pos = 0;
  size_t extra_pos = 0;
  size_t source_pos = 0;
  BufferedOutput out(writer, context);

  while (status == kStatusOk && control_pos < control_size) {
    // Never read a triple across the end of the control block, whatever
    // header this function was given.
    if (control_size - control_pos < kUPSControlTripleSize) {
      status = kStatusBadData;
      break;
    }
    const unsigned char* triple = control + control_pos;
    const size_t diff_count = ReadBE32(triple);
    const size_t extra_count = ReadBE32(triple + 4);
    const int32_t source_seek = static_cast<int32_t>(ReadBE32(triple + 8));

    if (diff_count > source_size - source_pos || diff_count > diff_size - diff_pos) {
      status = kStatusBadData;
      break;
    }
    unsigned char* run = diff + diff_pos;
    for (size_t i = 0; i < diff_count; ++i) {
      run[i] = static_cast<unsigned char>(run[i] + source[source_pos + i]);
    }
    if (!out.Put(run, diff_count)) {
      status = kStatusWrite;
      break;
    }
    diff_pos += diff_count;
    source_pos += diff_count;

    if (extra_count > extra_size - extra_pos) {
      status = kStatusBadData;
      break;
    }
    if (!out.Put(extra + extra_pos, extra_count)) {
      status = kStatusWrite;
      break;
    }
    extra_pos += extra_count;

    const int64_t moved = static_cast<int64_t>(source_pos) + source_seek;
    if (moved < 0 || static_cast<uint64_t>(moved) > source_size) {
      status = kStatusBadData;
      break;
    }
    source_pos = static_cast<size_t>(moved);
    control_pos += kUPSControlTripleSize;
  }
  // What was made before a failure of the patch's data reaches the file, as
  // it would have run by run; after a failed write nothing more is tried.
  if (status != kStatusWrite && !out.Flush() && status == kStatusOk) status = kStatusWrite;

  free(body);
  return status;
}
