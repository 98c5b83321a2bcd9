/*
 * Each instance takes the place of gFileSystem while it lives and passes calls on to the one it
 * found there, unless a fault is due. Instances must therefore be destroyed in reverse order of
 * their making. Counts run from construction: setting a fault later does not restart them.
 */
#include "faulty_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "run_record.h"
#include "test_support.h"

namespace {

std::string PathAt(int dir, const char* name) {
  if (name[0] == '/' || dir == AT_FDCWD) return name;
  return PathOfDescriptor(dir) + "/" + name;
}

// The journal lies in the installation root, but is a fault of its own:
// it matches only a `where` that names it.
bool Matches(const std::string& path, const std::string& where) {
  if (path.find(kJournalName) != std::string::npos && where.find(kJournalName) == std::string::npos) {
    return where.empty();
  }
  return where.empty() || path.find(where) != std::string::npos;
}

}  // namespace

FaultyFileSystem::FaultyFileSystem() : mPrevious(gFileSystem) {
  gFileSystem = this;
}

FaultyFileSystem::~FaultyFileSystem() {
  gFileSystem = mPrevious;
}

ssize_t FaultyFileSystem::Write(int fd, const void* data, size_t size) {
  orvex::MutexLock lock(mMutex);
  if (mWriteBudget < 0 || !Matches(PathOfDescriptor(fd), mWriteWhere)) return mPrevious->Write(fd, data, size);
  if (mWriteBudget == 0) {
    errno = ENOSPC;
    return -1;
  }
  // The write that crosses the budget is cut short, as on a filling disk: with 4 left, 9 bytes
  // become 4, and the next matching write gets ENOSPC.
  const size_t allowed = size < static_cast<size_t>(mWriteBudget) ? size : static_cast<size_t>(mWriteBudget);
  const ssize_t written = mPrevious->Write(fd, data, allowed);
  if (written > 0) mWriteBudget -= written;
  return written;
}

int FaultyFileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
  orvex::MutexLock lock(mMutex);
  // Only matching renames are counted: with 1 set, the first passes, the second fails and later
  // ones pass.
  if (Matches(PathAt(toDir, to), mRenameWhere) && mRenames++ == mRenameFailAt) {
    errno = EIO;
    return -1;
  }
  return mPrevious->RenameAt(fromDir, from, toDir, to);
}

int FaultyFileSystem::Fsync(int fd) {
  orvex::MutexLock lock(mMutex);
  struct stat st;
  const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  // Counted apart, so a directory's sync never uses up a file's turn.
  int& count = directory ? mDirSyncs : mFsyncs;
  if (Matches(PathOfDescriptor(fd), directory ? mDirSyncWhere : mFsyncWhere) &&
      count++ == (directory ? mDirSyncFailAt : mFsyncFailAt)) {
    errno = EIO;
    return -1;
  }
  return mPrevious->Fsync(fd);
}

int FaultyFileSystem::SyncFs(int fd) {
  orvex::MutexLock lock(mMutex);
  if (mSyncFses++ == mSyncFsFailAt) {
    errno = EIO;
    return -1;
  }
  return mPrevious->SyncFs(fd);
}
