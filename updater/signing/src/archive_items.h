#ifndef updater_signing_src_archive_items_h__
#define updater_signing_src_archive_items_h__

// What signing and checking read of an open archive.

#include <cstdint>
#include <vector>

#include "signing/item_digest.h"
#include "signing/signing_status.h"
#include "upk.h"
#include "upk_items.h"

// Reads the item's stored bytes in pieces, handing each to `sink`
// (`sink(data, size)`). kRead when they cannot all be read.
template <typename Sink>
SigningStatus ReadStoredBytes(UpkArchive* archive, UpkItem* item, Sink sink) {
  if (item->data_length < 0) return SigningStatus::kRead;
  char buffer[64 * 1024];
  for (int offset = 0; offset < item->data_length;) {
    const int got = upk_read(archive, item, offset, buffer, static_cast<int>(sizeof buffer));
    if (got <= 0) return SigningStatus::kRead;
    sink(buffer, static_cast<size_t>(got));
    offset += got;
  }
  return SigningStatus::kOk;
}

// The digest of the item's stored bytes. kRead when they cannot be read.
SigningStatus DigestStoredBytes(UpkArchive* archive, UpkItem* item, Digest* digest);

// The item decompressed into `bytes`, at most `bound` bytes of output:
// kRead when its data cannot be read, kMalformed when it does not decode to
// one whole stream within the bound.
SigningStatus DecompressItem(UpkArchive* archive, UpkItem* item, size_t bound, std::vector<uint8_t>* bytes);

#endif  // updater_signing_src_archive_items_h__
