#ifndef UPDATER_TESTS_TEST_SUPPORT_H
#define UPDATER_TESTS_TEST_SUPPORT_H

// Helpers of the updater tests: scratch directories, files, archives made
// with the shared archive writer, patches assembled byte by byte, the update
// log captured in memory, and commands run as a shell would.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Bytes and ScratchDir.
#include "test_files.h"

// Whole content of a file; `exists` (when given) tells whether it could be read.
Bytes ReadFile(const std::string& path, bool* exists = nullptr);
bool Exists(const std::string& path);
// Permission bits (07777) of the file, or -1 when it does not exist.
int ModeOf(const std::string& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> ListDir(const std::string& path);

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

// Splits text into its lines (without the line feeds).
std::vector<std::string> Lines(const std::string& text);

// Single-quotes `text` for /bin/sh.
std::string ShellQuote(const std::string& text);

// Result of a shell command.
struct CommandResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};
// Runs `command` with /bin/sh, capturing standard output and error.
CommandResult RunShell(const std::string& command);

#endif  // UPDATER_TESTS_TEST_SUPPORT_H
