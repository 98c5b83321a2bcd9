#ifndef updater_tests_test_support_h__
#define updater_tests_test_support_h__

// Helpers of the updater tests: archives made with the shared archive
// writer, patches assembled byte by byte and the update log captured in
// memory. Scratch folders, files, programs run (and measured), the working
// directory changed for a while and the sanitized-build flag come from the
// test-support library.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Bytes and ScratchDir.
#include "test_files.h"
#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/sanitized_build.h"
#include "testsupport/scoped_cwd.h"

using testsupport::Exists;
using testsupport::Lines;
using testsupport::ListDir;
using testsupport::kSanitizedBuild;
using testsupport::ModeOf;
using testsupport::PathOfDescriptor;
using testsupport::ReadFile;
using testsupport::RunMeasured;
using testsupport::RunResult;
using testsupport::RunShell;
using testsupport::ScopedCwd;
using testsupport::ShellQuote;

// One archive item: its name, content and permission bits.
struct TestItem {
  std::string name;
  Bytes content;
  uint32_t mode = 0644;
};

// Writes a "UPK1" archive of `items` at `path` with the shared writer; each
// item's content goes through a file in `stagingDir`. True on success.
bool WriteArchive(const std::string& path, const std::vector<TestItem>& items,
                  const std::string& stagingDir);

// A patch in the binary format: header, control triples, diff and extra
// blocks. `source` gives source_size and source_crc32.
struct TestTriple {
  uint32_t diff_count;
  uint32_t extra_count;
  int32_t source_seek;
};
Bytes BuildPatch(const Bytes& source, const std::vector<TestTriple>& triples, const Bytes& diff,
                 const Bytes& extra);
// A patch that turns `source` into `target` (one triple: a diff of the
// common length, the rest of `target` as extra bytes).
Bytes MakeSimplePatch(const Bytes& source, const Bytes& target);

// Sends the update log to a memory buffer while alive and gives back its
// text. Not copyable.
class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  std::string Text();

 private:
  char* mBuffer = nullptr;
  size_t mSize = 0;
};

#endif  // updater_tests_test_support_h__
