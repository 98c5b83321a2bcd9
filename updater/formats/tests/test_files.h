#ifndef updater_formats_tests_test_files_h__
#define updater_formats_tests_test_files_h__

// Helpers of the format tests, and of the other updater tests: bzip2
// streams and archives assembled byte by byte (so that malformed ones can be
// made). Bytes, bzip2 compression, scratch folders, files and unprivileged
// runs come from the test-support library.

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/bytes.h"
#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

using testsupport::AppendBE32;
using testsupport::BE32;
using testsupport::Compress;
using testsupport::NoisyBytes;
using testsupport::ScratchDir;

using Bytes = std::string;

// A bzip2 stream of `copies` copies of the one block of `stream` (a stream
// of exactly one block, as Compress makes of up to a block's worth): it
// decodes to `copies` times what `stream` decodes to. Empty when `stream`
// is not one block.
Bytes RepeatBlock(const Bytes& stream, int copies);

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

#endif  // updater_formats_tests_test_files_h__
