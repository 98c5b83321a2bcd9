#ifndef testsupport_scoped_cwd_h__
#define testsupport_scoped_cwd_h__

// A working directory changed for a while, for code that works relative to
// it (as the updater does in its installation root).

#include <string>

namespace testsupport {

// Changes the working directory to `dir` while alive and back at the end
// (a failed change is printed, and the test goes on where it was). Not
// copyable: one owner puts the old directory back.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string mOld;
};

}  // namespace testsupport

#endif  // testsupport_scoped_cwd_h__
