#ifndef TOOLS_UPDIFF_TESTS_TEST_SUPPORT_H
#define TOOLS_UPDIFF_TESTS_TEST_SUPPORT_H

// Helpers shared by the tests of updiff and make-update: scratch
// directories, whole files, and running a built program.

#include <sys/types.h>

#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with all its contents
// by the destructor. Not copyable.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// Writes `bytes` to `path` with permission bits `mode` exactly (creating
// parent directories with 0755); false on failure.
bool PutFile(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode = 0644);
bool PutText(const std::string& path, const std::string& text, mode_t mode = 0644);

// The whole file, or an empty vector (and *ok = false) when it cannot be read.
std::vector<unsigned char> GetFile(const std::string& path, bool* ok = nullptr);
std::string GetText(const std::string& path);

bool PathExists(const std::string& path);

// Removes the tree at `path` (or the file); false when something stays.
bool RemoveTree(const std::string& path);

// Copies the tree at `from` to `to` (files with their bytes and permission
// bits, directories); false on failure.
bool CopyTree(const std::string& from, const std::string& to);

// Describes every difference between the trees (files by bytes and
// permission bits; directories of `expected` must exist), "" when equal.
// Paths listed in `ignored` (relative) are skipped in `actual`.
std::string CompareTrees(const std::string& expected, const std::string& actual,
                         const std::vector<std::string>& ignored = {});

struct RunOptions {
  std::string cwd;              // working directory of the program, "" for ours
  bool as_nobody = false;       // when root: run as the unprivileged user nobody
  mode_t umask_value = 022;
};

struct RunResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the program argv[0] with the given arguments and no display, and
// collects its output.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Gives the whole tree at `path` to the user nobody (for RunOptions::as_nobody).
bool GiveToNobody(const std::string& path);

#endif  // TOOLS_UPDIFF_TESTS_TEST_SUPPORT_H
