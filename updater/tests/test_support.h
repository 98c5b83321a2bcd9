#ifndef UPDATER_TESTS_TEST_SUPPORT_H
#define UPDATER_TESTS_TEST_SUPPORT_H

// Helpers of the updater tests: archives made with the shared archive
// writer, patches assembled byte by byte, the update log captured in memory
// and the working directory changed for a while. Scratch folders, files and
// programs run come from the test-support library.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Bytes and ScratchDir.
#include "test_files.h"
#include "testsupport/files.h"
#include "testsupport/run_program.h"

using testsupport::Exists;
using testsupport::Lines;
using testsupport::ListDir;
using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::RunShell;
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

// The path the open descriptor `fd` names ("" when it cannot be read).
std::string PathOfDescriptor(int fd);

// Runs `command` with /bin/sh -c in `cwd`, its output thrown away, and
// gives its exit status (-1 when a signal ended it) and, in *peakKiB, the
// most memory it held at once (its peak resident set, in KiB). For a
// command that execs the program it runs, that is the program's own.
int RunMeasured(const std::string& command, const std::string& cwd, long* peakKiB);

// Whether this build runs under a sanitizer, whose shadow memory and
// quarantine make the memory a program holds no measure of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Changes the working directory while alive. Not copyable.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string mOld;
};

#endif  // UPDATER_TESTS_TEST_SUPPORT_H
