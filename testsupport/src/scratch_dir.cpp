/*
 * Makes a directory with mkdtemp, hands out paths inside it and removes it through RemoveTree when
 * the object ends. Problems become GoogleTest failures that do not stop the test, so a test that
 * depends on the directory checks path() first.
 */
#include "testsupport/scratch_dir.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "testsupport/files.h"

namespace testsupport {

ScratchDir::ScratchDir() {
  const char* base = getenv("TMPDIR");
  // The program's name in the folder's name tells whose a leftover is.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" +
                        program_invocation_short_name + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so `pattern` is the real path
  // afterwards. It makes the directory with bits 0700, hence the chmod below.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make a scratch directory " << pattern << ": " << strerror(errno);
    return;
  }
  mPath = pattern;
  if (chmod(mPath.c_str(), 0755) != 0) {
    ADD_FAILURE() << "cannot open " << mPath << " to other users: " << strerror(errno);
  }
}

ScratchDir::~ScratchDir() {
  if (!mPath.empty()) RemoveTree(mPath);
}

std::string ScratchDir::File(std::string_view name) const {
  std::string path = mPath;
  path += '/';
  path += name;
  return path;
}

std::string ScratchDir::Write(std::string_view name, std::string_view bytes, mode_t mode) const {
  const std::string path = File(name);
  if (!WriteFile(path, bytes, mode)) {
    ADD_FAILURE() << "cannot write " << path << ": " << strerror(errno);
  }
  return path;
}

}  // namespace testsupport
