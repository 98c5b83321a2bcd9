/*
 * Creates a uniquely named directory and records each path handed out, so the destructor can
 * unlink those files before rmdir, which removes only an empty directory. Create must succeed
 * before FilePath, which builds its paths on mPath.
 */
#include "work_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "status.h"

WorkDir::~WorkDir() {
  for (const std::string& file : mFiles) unlink(file.c_str());
  if (!mPath.empty()) rmdir(mPath.c_str());
}

int WorkDir::Create(std::string* error) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/make-update-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    if (error) *error = pattern + ": cannot create a temporary directory: " + strerror(errno);
    return kStatusWrite;
  }
  mPath = pattern;
  return kStatusOk;
}

std::string WorkDir::FilePath(const std::string& name) {
  mFiles.push_back(mPath + "/" + name);
  return mFiles.back();
}
