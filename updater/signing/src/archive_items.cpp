/*
 * Gets item data out of an open archive for signing and checking: one routine hashes the stored
 * bytes just as they lie in the archive, the other expands a bzip2 stream in memory. Both set the
 * caller's output only on success.
 */
#include "archive_items.h"

#include <bzlib.h>

SigningStatus DigestStoredBytes(UpkArchive* archive, UpkItem* item, Digest* digest) {
  ItemDigest hash;
  const SigningStatus status =
      ReadStoredBytes(archive, item, [&hash](const char* data, size_t size) { hash.Add(data, size); });
  if (status == SigningStatus::kOk) *digest = hash.Value();
  return status;
}

SigningStatus DecompressItem(UpkArchive* archive, UpkItem* item, size_t bound, std::vector<uint8_t>* bytes) {
  // An empty item cannot hold a stream and counts as malformed; a negative length counts as
  // unreadable.
  if (item->data_length <= 0) return item->data_length < 0 ? SigningStatus::kRead : SigningStatus::kMalformed;
  bz_stream strm = {};
  if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK) return SigningStatus::kNoMemory;
  std::vector<uint8_t> out;
  char in[16 * 1024];
  char piece[16 * 1024];
  int offset = 0;
  SigningStatus status = SigningStatus::kMalformed;
  for (;;) {
    if (strm.avail_in == 0 && offset < item->data_length) {
      const int got = upk_read(archive, item, offset, in, static_cast<int>(sizeof in));
      if (got <= 0) {
        status = SigningStatus::kRead;
        break;
      }
      offset += got;
      strm.next_in = in;
      strm.avail_in = static_cast<unsigned>(got);
    }
    strm.next_out = piece;
    strm.avail_out = sizeof piece;
    const int rv = BZ2_bzDecompress(&strm);
    const size_t produced = sizeof piece - strm.avail_out;
    // The bound is tested before the piece is kept, so a short stream that expands enormously is
    // stopped with at most `bound` bytes in `out`.
    if ((rv != BZ_OK && rv != BZ_STREAM_END) || out.size() + produced > bound) break;
    out.insert(out.end(), piece, piece + produced);
    if (rv == BZ_STREAM_END) {
      status = SigningStatus::kOk;
      break;
    }
    // With the input used up and nothing produced, further calls would return BZ_OK for ever.
    if (strm.avail_in == 0 && offset >= item->data_length && produced == 0) break;  // cut short
  }
  BZ2_bzDecompressEnd(&strm);
  if (status == SigningStatus::kOk) *bytes = std::move(out);
  return status;
}
