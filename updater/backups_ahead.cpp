#include "backups_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <new>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "backup_copy.h"
#include "beneath.h"
#include "file_system.h"
#include "file_utils.h"
#include "status.h"
#include "update_log.h"

namespace {

// Bytes of files that one group backs up ahead: they take room on the
// disk before the group's originals are removed.
constexpr off_t kBackupsAheadBytes = 16 << 20;
// Room a file system must keep beyond them: on one nearly full, the
// backups are made at their turns, so that they never take the room that
// a new file of an earlier action would have had.
constexpr unsigned long long kAheadFreeRoom = 1ull << 30;

// The backups of the current group that failed ahead, by path.
std::unordered_map<std::string, BackupsAhead::Failure> sFailures;

void KeepFailure(std::unordered_map<std::string, BackupsAhead::Failure>* failures, const std::string& path,
                 int status, const BackupReport& report) {
  if (report.error == ENOSPC || report.error == EDQUOT) return;  // tried again at its turn
  (*failures)[path] = {status, report.text};
}

// Whether `path` is a plain regular file with nothing under its backup
// name, smaller than those that are renamed to their backup names at their
// turn; its status in *st.
bool CanBackUpAhead(const ParentDir& dir, struct stat* st) {
  struct stat other;
  const std::string backup = std::string(dir.name()) + kBackupSuffix;
  return dir.ok() && fstatat(dir.fd(), dir.name(), st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st->st_mode) && st->st_nlink == 1 && st->st_size < kBackupByRenameSize &&
         fstatat(dir.fd(), backup.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Writes the temporary copy of made->backup.path (not synced yet); false
// when it is left to the action's turn or failed (then kept).
bool WriteAhead(const ParentDir& dir, const struct stat& st, BackupsAhead::Made* made,
                std::unordered_map<std::string, BackupsAhead::Failure>* failures) {
  const char* path = made->backup.path.c_str();
  const int in = openat(dir.fd(), dir.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat opened;
  if (in < 0 || fstat(in, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
      opened.st_dev != made->originalDev || opened.st_ino != made->originalIno) {
    if (in >= 0) close(in);
    return false;
  }
  BackupReport report{true, "", 0};
  char backup[kPathBufferSize];
  backup_name(path, backup);
  const int status = WriteBackupTemp(backup, dir, in, opened, false, &report, made->temp);
  close(in);
  struct stat written;
  if (status == kStatusOk && fstatat(dir.fd(), made->temp.c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0) {
    made->backup.identity = FileIdentity::Of(written);
    return true;
  }
  if (status == kStatusOk) {
    (void)gFileSystem->UnlinkAt(dir.fd(), made->temp.c_str(), 0);
  } else {
    KeepFailure(failures, path, status, report);
  }
  return false;
}

// The work of the thread: the copies one after another, then their syncs
// one after another. Touches only `made`, `failures` and the files.
void MakeAll(std::vector<BackupsAhead::Made>* made,
             std::unordered_map<std::string, BackupsAhead::Failure>* failures) {
  off_t bytes = 0;
  for (BackupsAhead::Made& one : *made) {
    ParentDir dir(one.backup.path.c_str());
    struct stat st;
    if (!CanBackUpAhead(dir, &st)) continue;
    if (bytes + st.st_size > kBackupsAheadBytes ||
        WritableBytes(dir.fd()) < kAheadFreeRoom + static_cast<unsigned long long>(st.st_size)) {
      break;
    }
    one.written = WriteAhead(dir, st, &one, failures);
    if (one.written) bytes += st.st_size;
  }
  for (BackupsAhead::Made& one : *made) {
    if (!one.written) continue;
    ParentDir dir(one.backup.path.c_str());
    BackupReport report{true, "", 0};
    const int status = dir.ok() ? SyncBackupTemp(dir, one.temp, &report) : kStatusWrite;
    one.written = status == kStatusOk;
    if (!one.written) KeepFailure(failures, one.backup.path, status, report);
  }
}

// MakeAll, or, once memory runs out, what is left of it: each backup not
// written whole is made at its action's turn.
void MakeAllOrLeave(std::vector<BackupsAhead::Made>* made,
                    std::unordered_map<std::string, BackupsAhead::Failure>* failures) {
  try {
    MakeAll(made, failures);
  } catch (const std::bad_alloc&) {
    for (BackupsAhead::Made& one : *made) one.written = false;
  }
}

// The directory that holds `path` ("." for one in the root).
std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void RemoveTemp(const BackupsAhead::Made& one) {
  ParentDir dir(one.backup.path.c_str());
  if (dir.ok()) (void)gFileSystem->UnlinkAt(dir.fd(), one.temp.c_str(), 0);
}

}  // namespace

BackupsAhead::~BackupsAhead() {
  if (mThread.joinable()) mThread.join();
  for (const Made& one : mMade) RemoveTemp(one);  // whatever was begun
  sFailures.clear();  // the run's actions are over
}

void BackupsAhead::Start(const std::vector<const char*>& paths, const std::vector<const char*>& busy) {
  // Files by identity: a path may lead to the file of another one (a "."
  // component, a link to a directory inside the installation).
  std::set<std::pair<dev_t, ino_t>> taken;
  for (const char* path : busy) {
    ParentDir dir(path);
    struct stat st;
    if (dir.ok() && fstatat(dir.fd(), dir.name(), &st, 0) == 0) taken.insert({st.st_dev, st.st_ino});
  }
  std::unordered_set<std::string> seen;
  for (const char* path : paths) {
    if (gRun.Knows(path) || !seen.insert(path).second) continue;
    ParentDir dir(path);
    struct stat st;
    if (!CanBackUpAhead(dir, &st) || !taken.insert({st.st_dev, st.st_ino}).second) continue;
    Made one{{path, {}}, st.st_dev, st.st_ino, "", false, !(st.st_mode & S_IWUSR)};
    if (NoteBackupTemp(path, &one.temp, false) != kStatusOk) break;  // the action's own note fails
    mMade.push_back(std::move(one));
  }
  if (mMade.empty()) return;
  // The temporary names reach the disk in the journal before the files.
  if (gRun.Sync() != kStatusOk) {
    mMade.clear();
    return;
  }
  try {
    mThread = std::thread(MakeAllOrLeave, &mMade, &mFailures);
  } catch (const std::exception&) {
    MakeAllOrLeave(&mMade, &mFailures);  // no thread: made here
  }
}

void BackupsAhead::Finish() {
  if (mThread.joinable()) mThread.join();
  sFailures = std::move(mFailures);
  mFailures.clear();
  std::vector<RunRecord::Backup> backups;
  for (const Made& one : mMade) {
    if (one.written) backups.push_back(one.backup);
  }
  const bool noted = gRun.JournalBackupsAhead(backups) == kStatusOk;
  std::set<std::string> renamedIn;
  std::vector<RunRecord::Backup> renamed;
  for (Made& one : mMade) {
    if (!one.written) {
      RemoveTemp(one);  // begun when memory ran out, if at all
      continue;
    }
    one.written = false;
    ParentDir dir(one.backup.path.c_str());
    if (!noted) {  // never put back: the originals are untouched
      RemoveTemp(one);
      continue;
    }
    BackupReport report{true, "", 0};
    const int status = dir.ok() ? RenameBackup(one.backup.path.c_str(), dir, one.temp, &report) : kStatusWrite;
    if (status == kStatusOk) {
      if (one.readOnly) renamedIn.insert(Directory(one.backup.path));
      renamed.push_back(one.backup);
    } else {
      KeepFailure(&sFailures, one.backup.path, status, report);
    }
  }
  mMade.clear();
  // The backups' names reach the disk before an original is changed in
  // place: the owner's write bit is given to a read-only one before it is
  // removed, and a crash could keep that change and lose the rename (one
  // sync of each directory that holds such a backup). Everything else
  // done to an original (its removal, the new file) is a change of names
  // in the same directory, which reaches the disk after the rename.
  bool durable = true;
  for (const std::string& directory : renamedIn) durable = durable && SyncDirectory(directory.c_str()) == 0;
  for (const RunRecord::Backup& backup : renamed) {
    if (durable) {
      gRun.NoteBackupMadeAhead(backup);
    } else {
      KeepFailure(&sFailures, backup.path, kStatusWrite, {true, "copy_file: failed to write: " + std::to_string(errno) + "\n", EIO});
    }
  }
}

bool BackupsAhead::TakeFailure(const char* path, int* status) {
  const auto found = sFailures.find(path);
  if (found == sFailures.end()) return false;
  LogPrintf("%s", found->second.log.c_str());
  *status = found->second.status;
  sFailures.erase(found);
  return true;
}
