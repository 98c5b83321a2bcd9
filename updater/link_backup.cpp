#include "link_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <unordered_map>
#include <utility>

#include "backup_copy.h"
#include "beneath.h"
#include "file_system.h"
#include "file_utils.h"
#include "run_record.h"
#include "status.h"
#include "update_log.h"

namespace {

int sLinkTempIndex = 0;

// The link backups this process made, by path: their identity. Only these
// are ever put back (whatever else lies under a backup name stays).
std::unordered_map<std::string, std::pair<dev_t, ino_t>> sLinkBackups;

// The temporary link `temp` to `target` in `dir`, made fresh.
bool MakeTempLink(const ParentDir& dir, const std::string& temp, const char* target) {
  (void)unlinkat(dir.fd(), temp.c_str(), 0);
  return symlinkat(target, dir.fd(), temp.c_str()) == 0;
}

}  // namespace

bool IsLinkInside(const char* path, const ParentDir& dir) {
  struct stat st;
  if (!dir.ok() || fstatat(dir.fd(), dir.name(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
    return false;
  }
  const int fd = OpenBeneath(path, O_PATH);
  if (fd >= 0) close(fd);
  return fd >= 0 || !LeftTheRoot(errno);
}

int BackupLink(const char* path, const ParentDir& dir) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(dir.fd(), dir.name(), target, sizeof target - 1);
  if (length < 0) {
    LogPrintf("copy_file: failed to read the link: %s,%d\n", path, errno);
    return kStatusRead;
  }
  target[length] = '\0';
  std::string temp;
  int status = NoteBackupTemp(path, &temp);
  if (status != kStatusOk) return status;
  if (!MakeTempLink(dir, temp, target)) {
    LogPrintf("copy_file: failed to open: %s%s,%d\n", path, kBackupSuffix, errno);
    return kStatusWrite;
  }
  BackupReport report;
  status = RenameBackup(path, dir, temp, &report);
  if (status != kStatusOk) return status;
  const std::string backup = std::string(dir.name()) + kBackupSuffix;
  struct stat made;
  if (fstatat(dir.fd(), backup.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
      (status = gRun.NoteBackup(path, made)) != kStatusOk) {
    (void)unlinkat(dir.fd(), backup.c_str(), 0);  // not noted, so never put back
    return kStatusWrite;
  }
  sLinkBackups[path] = {made.st_dev, made.st_ino};
  return kStatusOk;
}

int PlaceLink(const char* path, const ParentDir& dir, const char* name, const char* target) {
  const std::string temp = ".vnt-link-part-" + std::to_string(sLinkTempIndex++);
  const std::string sibling = [&] {
    const std::string whole = path;
    const size_t slash = whole.rfind('/');
    return slash == std::string::npos ? temp : whole.substr(0, slash + 1) + temp;
  }();
  int status = gRun.NoteTemp(sibling);
  if (status != kStatusOk) return status;
  if (!MakeTempLink(dir, temp, target)) {
    LogPrintf("link failed: %d (%s)\n", errno, path);
    return kStatusWrite;
  }
  if (gFileSystem->RenameAt(dir.fd(), temp.c_str(), dir.fd(), name) != 0) {
    LogPrintf("link failed: %d (%s)\n", errno, path);
    (void)unlinkat(dir.fd(), temp.c_str(), 0);
    return kStatusWrite;
  }
  struct stat made;
  if (fstatat(dir.fd(), name, &made, AT_SYMLINK_NOFOLLOW) == 0) gRun.NoteMade(path, made);
  return kStatusOk;
}

bool IsLinkBackup(const char* path, const ParentDir& dir, const std::string& backup) {
  const auto made = sLinkBackups.find(path);
  struct stat st;
  return made != sLinkBackups.end() && dir.ok() &&
         fstatat(dir.fd(), backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
         st.st_dev == made->second.first && st.st_ino == made->second.second;
}

int RestoreLinkBackup(const char* path, const ParentDir& dir, const std::string& backup) {
  sLinkBackups.erase(path);
  if (gFileSystem->RenameAt(dir.fd(), backup.c_str(), dir.fd(), dir.name()) == 0) return kStatusOk;
  LogPrintf("copy_file: failed to rename: %s,%d\n", path, errno);
  return kStatusWrite;
}
