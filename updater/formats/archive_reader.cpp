#include "archive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "bzip2_decoder.h"
#include "status.h"

int ArchiveReader::Open(const char* path) {
  Close();
  mHandle = upk_open(path);
  if (mHandle) mPath = path;
  return mHandle ? kStatusOk : kStatusRead;
}

void ArchiveReader::StartDecodingAhead(const std::vector<const char*>& names,
                                       const DecodeAhead::DeclaredSize& declared) {
  mAhead.reset();
  if (!mHandle || mDecodeOptions.threads <= 1) return;
  std::vector<const UpkItem*> plan;
  for (const char* name : names) {
    const UpkItem* item = upk_find_item(mHandle, name);
    if (item && item->data_length > 0 && item->data_length < mDecodeOptions.max_ahead_length)
      plan.push_back(item);
  }
  if (plan.empty()) return;
  DecodeAhead::SpillRoom spill;
  if (mDecodeOptions.spill) {
    const size_t slash = mPath.rfind('/');
    spill.dir = slash == std::string::npos ? "." : mPath.substr(0, slash + 1);
    spill.bound = mDecodeOptions.spill_bound;
    spill.free_room = mDecodeOptions.spill_free_room;
  }
  mAhead = std::make_unique<DecodeAhead>(mPath, plan, mDecodeOptions.threads,
                                         mDecodeOptions.ahead_bound, spill, mGate, declared);
}

void ArchiveReader::Close() {
  // Goes before the handle is closed, because its plan holds items found through that handle.
  mAhead.reset();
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
  // The caller's stream stays its own to close whatever happens here.
  try {
    return DecodeItem(item, stream);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}

int ArchiveReader::DecodeItem(UpkItem* item, FILE* stream) {
  if (!mHandle || !item) return kStatusRead;
  // Lengths of 2^31 and above are negative here: the item is unreadable.
  if (item->data_length < 0) return kStatusRead;
  if (item->data_length == 0) return kStatusBadData;  // never a valid stream

  std::vector<char> decoded;
  if (mAhead && mAhead->Take(item, &decoded)) {
    if (!WriteDecoded(stream, decoded.data(), decoded.size())) return kStatusWrite;
    return fflush(stream) == 0 ? kStatusOk : kStatusWrite;
  }

  CompressedSource source;
  source.length = item->data_length;
  source.read = [this, item](int offset, char* buffer, int size) {
    return upk_read(mHandle, item, offset, buffer, size);
  };
  if (!mGate) return DecodeBzip2(source, stream, mDecodeOptions);
  const std::unique_ptr<StoredBytesRead> check = mGate->Begin(item, source);
  const int status = DecodeBzip2(check->Source(), stream, mDecodeOptions);
  if (!check->Finish()) return kStatusItemMismatch;
  return status;
}
