/*
 * Changes the working directory for an object's lifetime; the directory is process-wide, and
 * failures are only printed to standard error.
 */
#include "testsupport/scoped_cwd.h"

#include <unistd.h>

#include <cstdio>

namespace testsupport {

ScopedCwd::ScopedCwd(const std::string& dir) {
  char buffer[4096];
  if (getcwd(buffer, sizeof(buffer))) mOld = buffer;
  if (chdir(dir.c_str()) != 0) perror("chdir");
}

ScopedCwd::~ScopedCwd() {
  if (!mOld.empty() && chdir(mOld.c_str()) != 0) perror("chdir");
}

}  // namespace testsupport
