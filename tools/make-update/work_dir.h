#ifndef make_update_work_dir_h__
#define make_update_work_dir_h__

// A private temporary directory for the files that go into an archive; it
// and the files made through it are removed by the destructor. Not copyable.

#include <string>
#include <vector>

class WorkDir {
 public:
  WorkDir() = default;
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // Creates the directory under $TMPDIR (or /tmp). Returns an updater status
  // code, kStatusWrite with the reason in `*error` on failure.
  int Create(std::string* error);

  // Path of a new file named `name` in the directory, to be removed later.
  std::string FilePath(const std::string& name);

 private:
  std::string mPath;
  std::vector<std::string> mFiles;
};

#endif  // make_update_work_dir_h__
