#ifndef updater_beneath_h__
#define updater_beneath_h__

// Paths of the installation, resolved beneath the installation root (the
// working directory): a symbolic link that stays inside the root is
// followed, one that leads out of it (or any absolute link) makes the
// resolution fail with errno EXDEV, so that no action reads, writes,
// creates or removes anything outside the installation.

#include <sys/types.h>

// open(2) of `path` beneath the working directory. -1 with errno on
// failure; EXDEV (or ELOOP) when the path leads out of it.
int OpenBeneath(const char* path, int flags, mode_t mode = 0);

// True when errno tells of a path that leads out of the installation.
bool LeftTheRoot(int error);

// The directory that holds `path`, opened beneath the working directory
// (O_PATH), and the last component of the path, on which the *at() calls
// act: a final symbolic link is then acted on itself, never its target.
// Not copyable; closes the directory. Allocates nothing (it is used while
// memory may have run out).
class ParentDir {
 public:
  explicit ParentDir(const char* path);
  ~ParentDir();
  ParentDir(const ParentDir&) = delete;
  ParentDir& operator=(const ParentDir&) = delete;

  // False (errno set) when the directory could not be opened.
  bool ok() const { return mFd >= 0; }
  int fd() const { return mFd; }
  const char* name() const { return mName; }

 private:
  int mFd = -1;
  const char* mName = nullptr;
  char mDir[1024];
};

#endif  // updater_beneath_h__
