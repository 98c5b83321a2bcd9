#include "run_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "beneath.h"
#include "file_read.h"
#include "file_system.h"
#include "file_utils.h"
#include "status.h"
#include "update_log.h"

RunRecord gRun;

namespace {

const char kJournalName[] = "update.journal";
// A journal is a few lines per action; anything larger is not ours.
constexpr size_t kJournalLimit = 64u << 20;

std::string JournalPath(const char* updateDir) {
  return std::string(updateDir) + "/" + kJournalName;
}

std::string CurrentRoot() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Whether the file at `path` is still the backup this run (or the journal)
// made: a regular file, and when an identity is known, that one.
bool IsOurBackup(const ParentDir& dir, const std::string& backupName, dev_t dev, ino_t ino,
                 off_t size) {
  struct stat st;
  if (fstatat(dir.fd(), backupName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link's backup is a link (link_backup.h).
  return (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_dev == dev && st.st_ino == ino &&
         st.st_size == size;
}

// Puts the backup of `path` back over it. True when done.
bool PutBackupBack(const char* path, dev_t dev, ino_t ino, off_t size) {
  ParentDir dir(path);
  if (!dir.ok()) {
    LogPrintf("restore failed: %d (%s)\n", errno, path);
    return false;
  }
  const std::string backup = std::string(dir.name()) + kBackupSuffix;
  if (!IsOurBackup(dir, backup, dev, ino, size)) {
    LogPrintf("restore failed: the backup is not the one made (%s)\n", path);
    return false;
  }
  if (gFileSystem->RenameAt(dir.fd(), backup.c_str(), dir.fd(), dir.name()) != 0) {
    LogPrintf("restore failed: %d (%s)\n", errno, path);
    return false;
  }
  return true;
}

// Removes the file this run created at `path` (the link itself if it is one).
void RemoveCreated(const char* path) {
  ParentDir dir(path);
  if (dir.ok()) (void)unlinkat(dir.fd(), dir.name(), 0);
}

void RemoveMadeDirectory(const char* path) {
  ParentDir dir(path);
  if (dir.ok()) (void)unlinkat(dir.fd(), dir.name(), AT_REMOVEDIR);
}

std::string BackupLine(const char* path, dev_t dev, ino_t ino, off_t size) {
  char line[64];
  snprintf(line, sizeof line, "backup %llu %llu %lld ", static_cast<unsigned long long>(dev),
           static_cast<unsigned long long>(ino), static_cast<long long>(size));
  return line + std::string(path);
}

// Removes this run's backup of `path` (nothing else under its name).
void RemoveBackup(const char* path, dev_t dev, ino_t ino, off_t size) {
  ParentDir dir(path);
  const std::string backup = std::string(dir.name()) + kBackupSuffix;
  if (dir.ok() && IsOurBackup(dir, backup, dev, ino, size)) (void)unlinkat(dir.fd(), backup.c_str(), 0);
}

// The journal's lines, without a last one cut short.
std::vector<std::string> JournalLines(char* text, size_t size) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] != '\n') continue;
    lines.emplace_back(text + start, i - start);
    start = i + 1;
  }
  return lines;
}

// "backup <dev> <ino> <size> <path>" into its parts.
bool ParseBackupLine(const std::string& rest, dev_t* dev, ino_t* ino, off_t* size,
                     std::string* path) {
  unsigned long long d = 0, i = 0;
  long long s = 0;
  int used = 0;
  if (sscanf(rest.c_str(), "%llu %llu %lld %n", &d, &i, &s, &used) != 3 || used <= 0) return false;
  *dev = static_cast<dev_t>(d);
  *ino = static_cast<ino_t>(i);
  *size = static_cast<off_t>(s);
  *path = rest.substr(static_cast<size_t>(used));
  return !path->empty();
}

}  // namespace

int RunRecord::Begin(const char* updateDir) {
  mNotes.clear();
  mCreatesAhead.clear();
  mJournalError = 0;
  mRestoreFailed = false;
  mJournalFd = -1;
  mJournalPath.clear();
  if (!updateDir) return kStatusOk;
  mJournalPath = JournalPath(updateDir);
  mJournalFd = open(mJournalPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (mJournalFd < 0) return kStatusWrite;
  return Append("root " + CurrentRoot());
}

bool RunRecord::Write(const std::string& text, bool sync) {
  if (mJournalFd >= 0 && !mJournalError &&
      (!WriteAll(mJournalFd, text.data(), text.size()) || (sync && gFileSystem->Fsync(mJournalFd) != 0))) {
    mJournalError = errno;
  }
  return !mJournalError;
}

int RunRecord::Append(const std::string& line, bool sync) {
  if (Write(line + "\n", sync)) return kStatusOk;
  LogPrintf("journal write failed: %d\n", mJournalError);
  return kStatusWrite;
}

void RunRecord::NoteCreatesAhead(const std::vector<const char*>& paths) {
  if (mJournalError) return;  // the next note fails
  std::string text;
  std::vector<std::string> noted;
  for (const char* path : paths) {
    if (Knows(path) || mCreatesAhead.count(path) || path_exists(path)) continue;
    text += std::string("create ") + path + "\n";
    mCreatesAhead.insert(path);
    noted.emplace_back(path);
  }
  if (!noted.empty() && !Write(text, true)) {
    for (const std::string& path : noted) mCreatesAhead.erase(path);
  }
}

bool RunRecord::Knows(const char* path) const {
  for (const Note& note : mNotes) {
    if ((note.kind == kBackup || note.kind == kCreate) && note.path == path) return true;
  }
  return false;
}

// A temporary file or a directory whose line a crash of the machine loses
// is only left over; the next synced line takes it to the disk anyway.
int RunRecord::NoteTemp(const std::string& path) {
  const int status = Append("temp " + path, false);
  if (status == kStatusOk) mNotes.push_back({kTemp, path});
  return status;
}

int RunRecord::NoteMkdir(const char* path) {
  const int status = Append(std::string("mkdir ") + path, false);
  if (status == kStatusOk) mNotes.push_back({kMkdir, path});
  return status;
}

int RunRecord::NoteCreate(const char* path) {
  const int status = mCreatesAhead.erase(path) ? kStatusOk : Append(std::string("create ") + path);
  if (status == kStatusOk) mNotes.push_back({kCreate, path});
  return status;
}

int RunRecord::NoteBackup(const char* path, dev_t dev, ino_t ino, off_t size) {
  const int status = Append(BackupLine(path, dev, ino, size));
  if (status == kStatusOk) mNotes.push_back({kBackup, path, dev, ino, size});
  return status;
}

int RunRecord::JournalBackupsAhead(const std::vector<Backup>& backups) {
  if (backups.empty()) return kStatusOk;
  std::string lines;
  for (const Backup& b : backups) lines += BackupLine(b.path.c_str(), b.dev, b.ino, b.size) + "\n";
  return Write(lines, true) ? kStatusOk : kStatusWrite;
}

void RunRecord::NoteBackupMadeAhead(const Backup& b) {
  mNotes.push_back({kBackup, b.path, b.dev, b.ino, b.size, false, true});
}

void RunRecord::UseBackup(const char* path) {
  for (Note& note : mNotes) {
    if (note.kind == kBackup && note.path == path) note.unused = false;
  }
}

int RunRecord::Commit() {
  return Append("commit");
}

void RunRecord::Restore(const char* path) {
  for (Note& note : mNotes) {
    if ((note.kind != kBackup && note.kind != kCreate) || note.path != path) continue;
    if (note.undone) return;
    if (note.kind == kCreate) {
      RemoveCreated(path);
      note.undone = true;
    } else if (note.unused) {
      // Backed up ahead and never changed: the original stays as it is.
      RemoveBackup(path, note.dev, note.ino, note.size);
      note.undone = true;
    } else if (PutBackupBack(path, note.dev, note.ino, note.size)) {
      note.undone = true;
    } else {
      mRestoreFailed = true;
    }
    return;
  }
}

bool RunRecord::End(int status) {
  if (status != kStatusOk) {
    for (auto note = mNotes.rbegin(); note != mNotes.rend(); ++note) {
      if (note->kind == kTemp) RemoveCreated(note->path.c_str());
      if (note->kind == kMkdir) RemoveMadeDirectory(note->path.c_str());
    }
  }
  if (mJournalFd >= 0) {
    close(mJournalFd);
    mJournalFd = -1;
    if (!mRestoreFailed) unlink(mJournalPath.c_str());
  }
  mNotes.clear();
  mCreatesAhead.clear();
  return !mRestoreFailed;
}

int RunRecord::Recover(const char* updateDir) {
  const std::string journal = JournalPath(updateDir);
  const int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kStatusOk;
  char* text = nullptr;
  size_t size = 0;
  const int read = ReadWholeFile(fd, kJournalLimit, &text, &size);
  close(fd);
  if (read != kStatusOk) {
    LogPrintf("RECOVER cannot read %s\n", journal.c_str());
    return kStatusWrite;
  }
  std::vector<std::string> lines = JournalLines(text, size);
  free(text);
  if (lines.empty()) {
    unlink(journal.c_str());  // cut short before its first line: nothing was changed
    return kStatusOk;
  }
  if (lines[0] != "root " + CurrentRoot()) {
    LogPrintf("RECOVER the journal belongs to another installation: %s\n", lines[0].c_str());
    return kStatusWrite;
  }
  bool committed = false;
  for (const std::string& line : lines) committed = committed || line == "commit";

  bool complete = true;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const size_t space = line->find(' ');
    const std::string tag = line->substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line->substr(space + 1);
    if (tag == "backup") {
      dev_t dev;
      ino_t ino;
      off_t length;
      std::string path;
      if (!ParseBackupLine(rest, &dev, &ino, &length, &path)) continue;
      if (committed) {
        ParentDir dir(path.c_str());
        const std::string backup = std::string(dir.name()) + kBackupSuffix;
        if (dir.ok() && IsOurBackup(dir, backup, dev, ino, length)) {
          (void)unlinkat(dir.fd(), backup.c_str(), 0);
        }
        continue;
      }
      ParentDir dir(path.c_str());
      const std::string backup = std::string(dir.name()) + kBackupSuffix;
      struct stat st;
      if (!dir.ok() || fstatat(dir.fd(), backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // put back already
      }
      if (PutBackupBack(path.c_str(), dev, ino, length)) {
        LogPrintf("RECOVER restored %s\n", path.c_str());
      } else {
        complete = false;
      }
    } else if (tag == "temp") {
      RemoveCreated(rest.c_str());
    } else if (!committed && tag == "create") {
      ParentDir dir(rest.c_str());
      if (dir.ok() && unlinkat(dir.fd(), dir.name(), 0) == 0) {
        LogPrintf("RECOVER removed %s\n", rest.c_str());
      }
    }
  }
  // Directories last: the "create" lines written ahead come before the
  // "mkdir" lines of the directories that hold their files.
  for (auto line = lines.rbegin(); !committed && line != lines.rend(); ++line) {
    if (line->compare(0, 6, "mkdir ") == 0) RemoveMadeDirectory(line->c_str() + 6);
  }
  if (!complete) return kStatusWrite;
  unlink(journal.c_str());
  return kStatusOk;
}
