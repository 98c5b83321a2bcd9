#ifndef UPDATER_FORMATS_ARCHIVE_READER_H
#define UPDATER_FORMATS_ARCHIVE_READER_H

// Decompressing reader of an update archive (see upk.h). Every result is an
// updater status code (status.h). Nothing is logged: callers log statuses.

#include <cstdio>

#include "bzip2_decoder.h"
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

  // Closes the open archive, if any.
  void Close();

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
  // is flushed at the end. Statuses as for ExtractFile.
  int ExtractItemToStream(UpkItem* item, FILE* stream);

  // The open archive or null; owned by this reader.
  UpkArchive* Handle() const { return mHandle; }

  // How items are decoded: by default on every core the process may use
  // (bzip2_decoder.h); the output is the same either way.
  void SetDecodeOptions(const Bzip2DecodeOptions& options) { mDecodeOptions = options; }

 private:
  UpkArchive* mHandle = nullptr;
  Bzip2DecodeOptions mDecodeOptions = DefaultBzip2DecodeOptions();
};

#endif  // UPDATER_FORMATS_ARCHIVE_READER_H
