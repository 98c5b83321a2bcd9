#ifndef updater_formats_archive_reader_h__
#define updater_formats_archive_reader_h__

// Decompressing reader of an update archive (see upk.h). Every result is an
// updater status code (status.h). Nothing is logged: callers log statuses.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bzip2_decoder.h"
#include "decode_ahead.h"
#include "stored_bytes_gate.h"
#include "upk.h"

// Owns at most one open archive. Not copyable (it owns the archive handle).
// Not thread-safe.
class ArchiveReader {
 public:
  ArchiveReader() = default;
  ~ArchiveReader() { Close(); }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the archive at `path`, closing any archive open before.
  // kStatusOk, or kStatusRead when it cannot be opened or is malformed.
  int Open(const char* path);

  // Closes the open archive, if any (stopping the decoding ahead).
  void Close();

  // Starts decoding the items `names` of the open archive on worker threads
  // (as many as the decode options say; none for one), in the order they
  // will be extracted, so that extracting them finds them decoded. What an
  // extraction writes and returns is the same with or without it. Items of
  // the size that is decoded block by block on every core at its turn
  // (Bzip2DecodeOptions::max_ahead_length) are left out, as are names of
  // no item. `declared` tells the size an item's first bytes declare
  // (decode_ahead.h).
  void StartDecodingAhead(const std::vector<const char*>& names,
                          const DecodeAhead::DeclaredSize& declared = nullptr);
  // Stops it: every item is decoded at its turn.
  void StopDecodingAhead() { mAhead.reset(); }

  // Creates (or truncates) the file at `path` with the item's permission
  // bits (subject to the umask; an existing file keeps its bits) and
  // decompresses item `name` into it. kStatusRead: no such item (or no open
  // archive) or its data cannot be read; kStatusWrite: the file cannot be
  // created, written or closed; kStatusBadData: the item is empty, corrupt
  // or truncated. A failed extraction leaves the partial file in place.
  int ExtractFile(const char* name, const char* path);

  // Decompresses item `name` into the caller's open stream, which the caller
  // keeps and closes. Statuses as for ExtractFile.
  int ExtractFileToStream(const char* name, FILE* stream);

  // Decompresses `item` (an item of the open archive) into `stream`, which
  // is flushed at the end. Statuses as for ExtractFile, and kStatusNoMemory
  // when memory runs out.
  int ExtractItemToStream(UpkItem* item, FILE* stream);

  // The open archive or null; owned by this reader.
  UpkArchive* Handle() const { return mHandle; }

  // How items are decoded: by default on every core the process may use
  // (bzip2_decoder.h); the output is the same either way.
  void SetDecodeOptions(const Bzip2DecodeOptions& options) { mDecodeOptions = options; }

  // Checks every item's stored bytes as they are read from now on (null:
  // none): an extraction whose bytes fail gives kStatusItemMismatch after
  // writing what it decoded. Not owned; set before StartDecodingAhead.
  void SetStoredBytesGate(StoredBytesGate* gate) { mGate = gate; }

 private:
  int DecodeItem(UpkItem* item, FILE* stream);

  UpkArchive* mHandle = nullptr;
  std::string mPath;
  std::unique_ptr<DecodeAhead> mAhead;
  Bzip2DecodeOptions mDecodeOptions = DefaultBzip2DecodeOptions();
  StoredBytesGate* mGate = nullptr;
};

#endif  // updater_formats_archive_reader_h__
