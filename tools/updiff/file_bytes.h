#ifndef tools_updiff_file_bytes_h__
#define tools_updiff_file_bytes_h__

// Whole-file input and all-or-nothing output for the update-making tools.
// Results are updater status codes (status.h); on failure `error` (when not
// null) gets a one-line reason that names the path.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Reads the regular file at `path` into `*bytes` (and its permission bits into
// `*mode` when not null). kStatusRead when it cannot be opened, is not a
// regular file or a read fails; kStatusBadData when it is 2 GiB or larger,
// which the patch and archive formats cannot describe (checked before any
// byte is read).
int ReadFileBytes(const std::string& path, std::vector<unsigned char>* bytes, mode_t* mode,
                  std::string* error);

// The first half of ReadFileBytes: opens the regular file at `path` (close
// `*fd` when done) and gives its size, with the same checks and errors.
int OpenFileToRead(const std::string& path, int* fd, size_t* size, mode_t* mode, std::string* error);

// A file written under a temporary name beside `path` and renamed over it by
// Commit(), so that a failure never leaves a partial file at `path`. The
// destructor removes an uncommitted temporary file. Not copyable.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary file with permission bits `mode` (less the umask).
  // kStatusWrite on failure.
  int Create(const std::string& path, mode_t mode, std::string* error);

  // Descriptor of the temporary file, open for writing; -1 before Create.
  int Descriptor() const { return mFd; }

  // The temporary file's path; "" before Create and after Commit.
  const std::string& TempPath() const { return mTempPath; }

  // Writes all `size` bytes at the current position. kStatusWrite on failure.
  int Write(const void* data, size_t size, std::string* error);

  // Flushes, closes and renames the file to its final path. kStatusWrite on
  // failure (the temporary file is then removed).
  int Commit(std::string* error);

 private:
  void Discard();

  std::string mPath;
  std::string mTempPath;
  int mFd = -1;
};

// Writes `bytes` to `path` through a PendingFile.
int WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode,
                   std::string* error);

#endif  // tools_updiff_file_bytes_h__
