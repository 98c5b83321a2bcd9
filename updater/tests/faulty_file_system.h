#ifndef updater_tests_faulty_file_system_h__
#define updater_tests_faulty_file_system_h__

// A file system for the updater (file_system.h) that fails where a test
// says: writes once a budget of bytes is spent (a full disk), the n-th
// rename, the n-th fsync of a file or of a directory, the n-th sync of a
// file system. Each fault applies to the files whose path
// contains `where` ("" for every file; the journal only for "" or a
// `where` that names it). Installed while alive. Not copyable. Its calls
// come from the update thread and from the thread that makes backups
// ahead: they are counted one at a time, in the order they come.

#include <string>

#include "file_system.h"
#include "thread_annotations/mutex.h"

class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem();
  ~FaultyFileSystem() override;

  ssize_t Write(int fd, const void* data, size_t size) override EXCLUDES(mMutex);
  int RenameAt(int fromDir, const char* from, int toDir, const char* to) override EXCLUDES(mMutex);
  int Fsync(int fd) override EXCLUDES(mMutex);
  int SyncFs(int fd) override EXCLUDES(mMutex);

  // Writes to matching files fail with ENOSPC once `budget` bytes went to them.
  void FailWritesAfter(long long budget, const std::string& where = "") EXCLUDES(mMutex) {
    orvex::MutexLock lock(mMutex);
    mWriteBudget = budget;
    mWriteWhere = where;
  }
  // The n-th (from 0) rename whose target matches fails with EIO.
  void FailRename(int n, const std::string& where = "") EXCLUDES(mMutex) {
    orvex::MutexLock lock(mMutex);
    mRenameFailAt = n;
    mRenameWhere = where;
  }
  // The n-th (from 0) fsync of a matching file fails with EIO.
  void FailFsync(int n, const std::string& where = "") EXCLUDES(mMutex) {
    orvex::MutexLock lock(mMutex);
    mFsyncFailAt = n;
    mFsyncWhere = where;
  }
  // The n-th (from 0) fsync of a matching directory fails with EIO.
  void FailDirectorySync(int n, const std::string& where = "") EXCLUDES(mMutex) {
    orvex::MutexLock lock(mMutex);
    mDirSyncFailAt = n;
    mDirSyncWhere = where;
  }
  // The n-th (from 0) sync of a whole file system fails with EIO.
  void FailSyncFs(int n) EXCLUDES(mMutex) {
    orvex::MutexLock lock(mMutex);
    mSyncFsFailAt = n;
  }

 private:
  FileSystem* mPrevious;
  orvex::Mutex mMutex;
  long long mWriteBudget GUARDED_BY(mMutex) = -1;
  std::string mWriteWhere GUARDED_BY(mMutex);
  int mRenameFailAt GUARDED_BY(mMutex) = -1;
  int mRenames GUARDED_BY(mMutex) = 0;
  std::string mRenameWhere GUARDED_BY(mMutex);
  int mFsyncFailAt GUARDED_BY(mMutex) = -1;
  int mFsyncs GUARDED_BY(mMutex) = 0;
  std::string mFsyncWhere GUARDED_BY(mMutex);
  int mDirSyncFailAt GUARDED_BY(mMutex) = -1;
  int mDirSyncs GUARDED_BY(mMutex) = 0;
  std::string mDirSyncWhere GUARDED_BY(mMutex);
  int mSyncFsFailAt GUARDED_BY(mMutex) = -1;
  int mSyncFses GUARDED_BY(mMutex) = 0;
};

#endif  // updater_tests_faulty_file_system_h__
