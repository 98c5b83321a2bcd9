#ifndef UPDATER_FORMATS_TESTS_TEST_FILES_H
#define UPDATER_FORMATS_TESTS_TEST_FILES_H

// Helpers of the format tests, and of the other updater tests: a scratch
// directory, files from bytes, and archives assembled byte by byte (so that
// malformed ones can be made).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::string;

void AppendBE32(Bytes* out, uint32_t value);
Bytes BE32(uint32_t value);

// bzip2 stream of `data` with blocks of `level` x 100k.
Bytes Compress(const Bytes& data, int level = 9);

// `size` bytes that compress poorly, the same for each seed.
Bytes NoisyBytes(size_t size, uint32_t seed);

// A directory below the system's temporary directory, removed with its
// contents (read-only directories included) on destruction. Not copyable.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }
  // Writes `bytes` to a new file `name` (parent directories made, any file
  // there replaced) with the permission bits `mode` and returns its path.
  std::string Write(const std::string& name, const Bytes& bytes, mode_t mode = 0644) const;

 private:
  std::string mPath;
};

Bytes ReadWholeFile(const std::string& path);

// One index entry as it is written, before the archive is assembled.
struct RawEntry {
  uint32_t data_offset;
  uint32_t data_length;
  uint32_t flags;
  Bytes name;  // written as given: add the NUL yourself
};

// Index bytes of `entries`.
Bytes IndexBytes(const std::vector<RawEntry>& entries);

// A well-formed archive: "UPK1", index offset, the items' data one after
// another, then the index. Each item is (name, compressed data, flags).
struct RawItem {
  std::string name;
  Bytes data;
  uint32_t flags = 0644;
};
Bytes BuildArchive(const std::vector<RawItem>& items);

// Runs `body` in a child process as the unprivileged user when the tests run
// as root (so that permissions apply), directly otherwise. Returns the value
// `body` returned (0 to 255), or -1 when the child could not run.
int RunUnprivileged(int (*body)(const std::string&), const std::string& argument);

#endif  // UPDATER_FORMATS_TESTS_TEST_FILES_H
