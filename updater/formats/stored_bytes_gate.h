#ifndef updater_formats_stored_bytes_gate_h__
#define updater_formats_stored_bytes_gate_h__

// A check of each item's stored (compressed) bytes as the archive reader
// reads them, set on the reader by a signed update (archive_reader.h): the
// bytes decoded are the bytes checked, so an archive changed after its
// signature was read is caught at the item's use.

#include <memory>

#include "bzip2_decoder.h"
#include "upk.h"

// The check of one extraction of an item.
class StoredBytesRead {
 public:
  virtual ~StoredBytesRead() = default;
  // The source the decoder reads from: it checks what it hands out.
  virtual CompressedSource Source() = 0;
  // After the decoding: whether every byte read (and the rest of the item)
  // was the item's.
  virtual bool Finish() = 0;
};

class StoredBytesGate {
 public:
  virtual ~StoredBytesGate() = default;
  // A check of `item` reading through `source`. Only the reader's thread
  // calls it.
  virtual std::unique_ptr<StoredBytesRead> Begin(const UpkItem* item, const CompressedSource& source) = 0;
  // Whether `size` bytes read at once are the whole stored bytes of `item`.
  // Called on the decode-ahead workers: must be thread-safe.
  virtual bool WholeMatches(const UpkItem* item, const char* data, size_t size) const = 0;
};

#endif  // updater_formats_stored_bytes_gate_h__
