#ifndef tools_updiff_mapped_file_h__
#define tools_updiff_mapped_file_h__

// A whole file's bytes mapped read-only into memory, its pages read in at
// once, for `updiff --apply`: no copy and no page faults as it is walked.
// A mapped file that another process cuts short would stop the program
// with SIGBUS: TruncationGuard turns that into updiff's one-line failure.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "mapped_file_bytes.h"

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file at `path` (its permission bits into `*mode` when
  // not null), with the checks and errors of ReadFileBytes (file_bytes.h);
  // falls back to reading it when it cannot be mapped.
  int Open(const std::string& path, mode_t* mode, std::string* error);

  // Maps the first `size` bytes of the open regular file `fd` (or reads
  // them from its start when it cannot be mapped). kStatusRead or
  // kStatusNoMemory, with `error` naming `path`.
  int Map(int fd, size_t size, const std::string& path, std::string* error);

  const unsigned char* data() const { return mBytes.data(); }
  size_t size() const { return mBytes.size(); }

 private:
  FileBytes mBytes;  // mapped read-only, or read onto the heap
};

// While one exists, a SIGBUS (a mapped file cut short) prints
// "updiff: a file was cut short while it was read", removes the file named
// by RemoveOnFault (if any) and ends the program with status 1.
class TruncationGuard {
 public:
  TruncationGuard();
  ~TruncationGuard();
  TruncationGuard(const TruncationGuard&) = delete;
  TruncationGuard& operator=(const TruncationGuard&) = delete;

  // The unfinished output file to remove on a fault; "" for none.
  static void RemoveOnFault(const std::string& path);
};

#endif  // tools_updiff_mapped_file_h__
