#include "backups_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "backup_copy.h"
#include "beneath.h"
#include "file_system.h"
#include "file_utils.h"
#include "run_record.h"
#include "status.h"
#include "update_log.h"

namespace {

// Bytes of files that one group backs up ahead: they take room on the
// disk before the group's originals are removed.
constexpr off_t kBackupsAheadBytes = 16 << 20;
// Room a file system must keep beyond them: on one nearly full, the
// backups are made at their turns, so that they never take the room that
// a new file of an earlier action of the group would have had.
constexpr unsigned long long kAheadFreeRoom = 1ull << 30;

struct Failure {
  int status;
  std::string log;
};

// The backups of the current group that failed ahead, by path.
std::unordered_map<std::string, Failure> sFailures;

struct Made {
  RunRecord::Backup backup;
  std::string temp;  // its temporary name beside the file
  bool synced = false;
};

void KeepFailure(const char* path, int status, const BackupReport& report) {
  if (report.error == ENOSPC || report.error == EDQUOT) return;  // tried again at its turn
  sFailures[path] = {status, report.text};
}

// Whether `path` is a plain regular file with nothing under its backup
// name; its status in *st.
bool CanBackUpAhead(const ParentDir& dir, struct stat* st) {
  struct stat other;
  const std::string backup = std::string(dir.name()) + kBackupSuffix;
  return dir.ok() && fstatat(dir.fd(), dir.name(), st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st->st_mode) && st->st_nlink == 1 &&
         fstatat(dir.fd(), backup.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Writes the synced temporary copy of `path`; false when it is left to
// the action's turn or failed (then kept).
bool WriteAhead(const char* path, const ParentDir& dir, const struct stat& st, Made* made) {
  const int in = openat(dir.fd(), dir.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat opened;
  if (in < 0 || fstat(in, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    if (in >= 0) close(in);
    return false;
  }
  BackupReport report{true, "", 0};
  const int status = WriteBackupTemp(path, dir, in, opened, false, &report, &made->temp);
  close(in);
  struct stat written;
  if (status == kStatusOk && fstatat(dir.fd(), made->temp.c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0) {
    made->backup = {path, written.st_dev, written.st_ino, written.st_size};
    return true;
  }
  if (status == kStatusOk) {
    (void)unlinkat(dir.fd(), made->temp.c_str(), 0);
  } else {
    KeepFailure(path, status, report);
  }
  return false;
}

}  // namespace

void make_backups_ahead(const std::vector<const char*>& paths) {
  sFailures.clear();
  std::vector<Made> made;
  std::unordered_set<std::string> seen;
  off_t bytes = 0;
  for (const char* path : paths) {
    if (gRun.Knows(path) || !seen.insert(path).second) continue;
    ParentDir dir(path);
    struct stat st;
    if (!CanBackUpAhead(dir, &st)) continue;
    if (bytes + st.st_size > kBackupsAheadBytes ||
        WritableBytes(dir.fd()) < kAheadFreeRoom + static_cast<unsigned long long>(st.st_size)) {
      break;
    }
    Made one;
    if (!WriteAhead(path, dir, st, &one)) continue;
    made.push_back(std::move(one));
    bytes += st.st_size;
  }
  std::vector<RunRecord::Backup> backups;
  for (Made& one : made) {
    ParentDir dir(one.backup.path.c_str());
    BackupReport report{true, "", 0};
    const int status = dir.ok() ? SyncBackupTemp(dir, one.temp, &report) : kStatusWrite;
    one.synced = status == kStatusOk;
    if (one.synced) {
      backups.push_back(one.backup);
    } else {
      KeepFailure(one.backup.path.c_str(), status, report);
    }
  }
  const bool noted = gRun.JournalBackupsAhead(backups) == kStatusOk;
  for (const Made& one : made) {
    if (!one.synced) continue;
    ParentDir dir(one.backup.path.c_str());
    if (!noted) {  // never put back: the originals are untouched
      if (dir.ok()) (void)unlinkat(dir.fd(), one.temp.c_str(), 0);
      continue;
    }
    BackupReport report{true, "", 0};
    const int status = dir.ok() ? RenameBackup(one.backup.path.c_str(), dir, one.temp, &report) : kStatusWrite;
    if (status == kStatusOk) {
      gRun.NoteBackupMadeAhead(one.backup);
    } else {
      KeepFailure(one.backup.path.c_str(), status, report);
    }
  }
}

bool take_backup_failed_ahead(const char* path, int* status) {
  const auto found = sFailures.find(path);
  if (found == sFailures.end()) return false;
  LogPrintf("%s", found->second.log.c_str());
  *status = found->second.status;
  sFailures.erase(found);
  return true;
}
