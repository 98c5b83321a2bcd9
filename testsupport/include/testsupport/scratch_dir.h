#ifndef testsupport_scratch_dir_h__
#define testsupport_scratch_dir_h__

// A fresh directory for one test.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace testsupport {

// A new directory below $TMPDIR (or /tmp), with bits 0755 so that a program
// run as the unprivileged user can enter it. The destructor removes it with
// everything inside, directories whose bits a test took away included. A
// failure to make it is reported to GoogleTest; path() is then "".
// Not copyable.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return mPath; }
  // The path of `name` (which may hold slashes) inside the directory.
  std::string File(std::string_view name) const;
  std::string operator/(std::string_view name) const { return File(name); }

  // Writes `bytes` to `name` (parent directories made, a file there replaced)
  // with exactly the bits `mode`, and returns its path. A failure is reported
  // to GoogleTest.
  std::string Write(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;

 private:
  std::string mPath;
};

}  // namespace testsupport

#endif  // testsupport_scratch_dir_h__
