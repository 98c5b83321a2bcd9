#ifndef UPDATER_TESTS_FAULTY_FILE_SYSTEM_H
#define UPDATER_TESTS_FAULTY_FILE_SYSTEM_H

// A file system for the updater (file_system.h) that fails where a test
// says: writes once a budget of bytes is spent (a full disk), the n-th
// rename, the n-th fsync of a file or of a directory, the n-th sync of a
// file system. Each fault applies to the files whose path
// contains `where` ("" for every file; the journal only for "" or a
// `where` that names it). Installed while alive. Not copyable.

#include <string>

#include "file_system.h"

class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem();
  ~FaultyFileSystem() override;

  ssize_t Write(int fd, const void* data, size_t size) override;
  int RenameAt(int fromDir, const char* from, int toDir, const char* to) override;
  int Fsync(int fd) override;
  int SyncFs(int fd) override;

  // Writes to matching files fail with ENOSPC once `budget` bytes went to them.
  void FailWritesAfter(long long budget, const std::string& where = "") {
    mWriteBudget = budget;
    mWriteWhere = where;
  }
  // The n-th (from 0) rename whose target matches fails with EIO.
  void FailRename(int n, const std::string& where = "") {
    mRenameFailAt = n;
    mRenameWhere = where;
  }
  // The n-th (from 0) fsync of a matching file fails with EIO.
  void FailFsync(int n, const std::string& where = "") {
    mFsyncFailAt = n;
    mFsyncWhere = where;
  }
  // The n-th (from 0) fsync of a matching directory fails with EIO.
  void FailDirectorySync(int n, const std::string& where = "") {
    mDirSyncFailAt = n;
    mDirSyncWhere = where;
  }
  // The n-th (from 0) sync of a whole file system fails with EIO.
  void FailSyncFs(int n) { mSyncFsFailAt = n; }

 private:
  FileSystem* mPrevious;
  long long mWriteBudget = -1;
  std::string mWriteWhere;
  int mRenameFailAt = -1;
  int mRenames = 0;
  std::string mRenameWhere;
  int mFsyncFailAt = -1;
  int mFsyncs = 0;
  std::string mFsyncWhere;
  int mDirSyncFailAt = -1;
  int mDirSyncs = 0;
  std::string mDirSyncWhere;
  int mSyncFsFailAt = -1;
  int mSyncFses = 0;
};

#endif  // UPDATER_TESTS_FAULTY_FILE_SYSTEM_H
