#include "archive_reader.h"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>

#include "status.h"

namespace {

constexpr int kBufferSize = 1024;

}  // namespace

int ArchiveReader::Open(const char* path) {
  Close();
  mHandle = upk_open(path);
  return mHandle ? kStatusOk : kStatusRead;
}

void ArchiveReader::Close() {
  if (!mHandle) return;
  upk_close(mHandle);
  mHandle = nullptr;
}

int ArchiveReader::ExtractFile(const char* name, const char* path) {
  UpkItem* item = upk_find_item(mHandle, name);
  if (!item) return kStatusRead;

  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, static_cast<mode_t>(item->mode_flags & 0xFFFF));
  if (fd < 0) return kStatusWrite;
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    close(fd);
    return kStatusWrite;
  }
  int status = ExtractItemToStream(item, stream);
  // Data still buffered is lost when the close fails: that is a failed write.
  if (fclose(stream) != 0 && status == kStatusOk) status = kStatusWrite;
  return status;
}

int ArchiveReader::ExtractFileToStream(const char* name, FILE* stream) {
  UpkItem* item = upk_find_item(mHandle, name);
  if (!item) return kStatusRead;
  return ExtractItemToStream(item, stream);
}

int ArchiveReader::ExtractItemToStream(UpkItem* item, FILE* stream) {
  if (!mHandle || !item) return kStatusRead;
  // Lengths of 2^31 and above are negative here: the item is unreadable.
  if (item->data_length < 0) return kStatusRead;
  if (item->data_length == 0) return kStatusBadData;  // never a valid stream

  bz_stream strm = {};
  if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK) return kStatusBadData;

  char in[kBufferSize];
  char out[kBufferSize];
  int read_pos = 0;
  int status = kStatusOk;
  for (;;) {
    if (read_pos < item->data_length && strm.avail_in == 0) {
      const int got = upk_read(mHandle, item, read_pos, in, kBufferSize);
      if (got <= 0) {
        status = kStatusRead;
        break;
      }
      read_pos += got;
      strm.next_in = in;
      strm.avail_in = static_cast<unsigned>(got);
    }

    strm.next_out = out;
    strm.avail_out = kBufferSize;
    const int rv = BZ2_bzDecompress(&strm);
    if (rv != BZ_OK && rv != BZ_STREAM_END) {
      status = kStatusBadData;
      break;
    }
    const size_t produced = kBufferSize - strm.avail_out;
    if (produced > 0 && fwrite(out, produced, 1, stream) != 1) {
      status = kStatusWrite;
      break;
    }
    if (rv == BZ_STREAM_END) {
      // Bytes still buffered in the stream count as written only once flushed.
      if (fflush(stream) != 0) status = kStatusWrite;
      break;
    }
    if (read_pos >= item->data_length && strm.avail_in == 0 && produced == 0) {
      status = kStatusBadData;  // input exhausted before the end of the stream
      break;
    }
  }
  BZ2_bzDecompressEnd(&strm);
  return status;
}
