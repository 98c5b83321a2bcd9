#include "run_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "beneath.h"
#include "file_system.h"
#include "file_utils.h"
#include "journal_lines.h"
#include "regular_file.h"
#include "status.h"
#include "update_log.h"

RunRecord gRun;

namespace {

std::string CurrentRoot() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// "<tag> <dev> <ino> <size> <mtime> " of an identity line.
std::string IdentityLine(const char* tag, const FileIdentity& id, const char* path) {
  char line[128];
  snprintf(line, sizeof line, "%s %llu %llu %lld %lld ", tag, static_cast<unsigned long long>(id.dev),
           static_cast<unsigned long long>(id.ino), static_cast<long long>(id.size), id.mtime_ns);
  return line + std::string(path);
}

// The fields of a journal line after its tag: `count` numbers (2 or 4),
// then the path. False when the line is not one the updater writes.
bool ParseIdentity(std::string_view rest, int count, FileIdentity* id, std::string* path) {
  const std::string text(rest);
  unsigned long long dev = 0, ino = 0;
  long long size = 0, mtime = 0;
  int used = 0;
  const int got = count == 2
                      ? sscanf(text.c_str(), "%llu %llu %n", &dev, &ino, &used)
                      : sscanf(text.c_str(), "%llu %llu %lld %lld %n", &dev, &ino, &size, &mtime, &used);
  if (got != count || used <= 0 || static_cast<size_t>(used) >= text.size()) return false;
  *id = {static_cast<dev_t>(dev), static_cast<ino_t>(ino), static_cast<off_t>(size), mtime};
  *path = text.substr(static_cast<size_t>(used));
  return true;
}

// The status of `name` in `dir` (a link itself), when it is a regular file
// or a symbolic link (made by a link action, or a link's backup:
// link_backup.h).
bool RegularAt(const ParentDir& dir, const char* name, struct stat* st) {
  return dir.ok() && fstatat(dir.fd(), name, st, AT_SYMLINK_NOFOLLOW) == 0 &&
         (S_ISREG(st->st_mode) || S_ISLNK(st->st_mode));
}

bool SameNode(const FileIdentity& id, const struct stat& st) {
  return st.st_dev == id.dev && st.st_ino == id.ino;
}

uint64_t PathHash(std::string_view path) { return std::hash<std::string_view>()(path); }

bool Holds(const std::vector<uint64_t>& sorted, std::string_view path) {
  return std::binary_search(sorted.begin(), sorted.end(), PathHash(path));
}

// What the first reading of a journal finds: whether it belongs to this
// installation, whether the run committed, and which paths have identity
// lines (by hash, so that the memory stays small whatever the journal).
struct JournalSummary {
  bool any = false;
  bool ours = false;
  std::string first;
  bool committed = false;
  std::vector<uint64_t> made;    // paths of "made" lines
  std::vector<uint64_t> opened;  // paths of "opened" lines
};

std::string_view Tag(std::string_view line, std::string_view* rest) {
  const size_t space = line.find(' ');
  *rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  return line.substr(0, space);
}

// The path at the end of an identity line, without parsing the numbers.
std::string_view IdentityPath(std::string_view rest, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos) return {};
    rest.remove_prefix(space + 1);
  }
  return rest;
}

bool Summarise(const JournalLines& lines, const std::string& root, JournalSummary* summary) {
  const bool read = lines.Forward([&](std::string_view line) {
    if (!summary->any) {
      summary->any = true;
      summary->ours = line == root;
      summary->first = std::string(line.substr(0, std::min<size_t>(line.size(), 1100)));
      return;
    }
    std::string_view rest;
    const std::string_view tag = Tag(line, &rest);
    if (tag == "commit") summary->committed = true;
    if (tag == "made") summary->made.push_back(PathHash(IdentityPath(rest, 4)));
    if (tag == "opened") summary->opened.push_back(PathHash(IdentityPath(rest, 2)));
  });
  std::sort(summary->made.begin(), summary->made.end());
  std::sort(summary->opened.begin(), summary->opened.end());
  return read;
}

// Recovery of one line (read last to first; directories come later).
class Recovery {
 public:
  explicit Recovery(const JournalSummary& summary) : mSummary(summary) {}

  void Line(std::string_view line) {
    std::string_view rest;
    const std::string_view tag = Tag(line, &rest);
    FileIdentity id;
    std::string path;
    if (tag == "backup" && ParseIdentity(rest, 4, &id, &path)) {
      Backup(path, id);
    } else if (tag == "temp" && !rest.empty()) {
      RemoveRegular(std::string(rest), nullptr, false, false);
    } else if (mSummary.committed) {
      return;  // every file made stays
    } else if (tag == "made" && ParseIdentity(rest, 4, &id, &path)) {
      RemoveRegular(path, &id, true, true);
    } else if (tag == "opened" && ParseIdentity(rest, 2, &id, &path) && !Holds(mSummary.made, path)) {
      RemoveRegular(path, &id, false, true);
    } else if (tag == "create" && !rest.empty() && !Holds(mSummary.made, rest) &&
               !Holds(mSummary.opened, rest)) {
      // No identity reached the journal: the file was made after its
      // synced line, by this run (no other run changed the installation
      // since), and a crash of the machine took the line that followed.
      RemoveRegular(std::string(rest), nullptr, false, true);
    }
  }

  // Directories last, the deepest first: the "create" lines written ahead
  // come before the "mkdir" lines of the directories that hold their files.
  void DirectoryLine(std::string_view line) {
    if (mSummary.committed || line.substr(0, 6) != "mkdir ") return;
    const std::string path(line.substr(6));
    ParentDir dir(path.c_str());
    if (dir.ok()) (void)gFileSystem->UnlinkAt(dir.fd(), dir.name(), AT_REMOVEDIR);
  }

  bool Complete() const { return mComplete; }

  // Syncs the file system of `fd` (the root's) and every other one that
  // the files put back or removed lie on.
  int SyncFileSystems(int fd) { return mFileSystems.SyncAll(fd); }

 private:
  // Puts the backup of `path` back over it when the backup is the file
  // made (after "commit": removes it).
  void Backup(const std::string& path, const FileIdentity& id) {
    mFileSystems.Note(path);
    ParentDir dir(path.c_str());
    const std::string backup = std::string(dir.name()) + kBackupSuffix;
    struct stat st;
    if (!dir.ok() || fstatat(dir.fd(), backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // put back
    if (!(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || !id.Matches(st)) {  // a link's backup is a link
      LogPrintf("RECOVER left %s%s: not the backup made\n", path.c_str(), kBackupSuffix);
      return;
    }
    if (mSummary.committed) {
      (void)gFileSystem->UnlinkAt(dir.fd(), backup.c_str(), 0);
      return;
    }
    if (gFileSystem->RenameAt(dir.fd(), backup.c_str(), dir.fd(), dir.name()) != 0) {
      LogPrintf("RECOVER failed to restore %s: %d\n", path.c_str(), errno);
      mComplete = false;
      return;
    }
    LogPrintf("RECOVER restored %s\n", path.c_str());
  }

  // Removes the regular file at `path` when it is the one named by `id`
  // (when `whole`, as it was once written whole or any part of that a
  // crash of the machine left; else by its device and inode), or, without
  // an identity, whatever regular file is there. Logged when `logged`.
  void RemoveRegular(const std::string& path, const FileIdentity* id, bool whole, bool logged) {
    mFileSystems.Note(path);
    ParentDir dir(path.c_str());
    struct stat st;
    if (!RegularAt(dir, dir.name(), &st)) return;
    if (id && !(whole ? id->MatchesWrittenUpTo(st) : SameNode(*id, st))) {
      LogPrintf("RECOVER left %s: not the file made\n", path.c_str());
      return;
    }
    if (gFileSystem->UnlinkAt(dir.fd(), dir.name(), 0) == 0 && logged) {
      LogPrintf("RECOVER removed %s\n", path.c_str());
    }
  }

  const JournalSummary& mSummary;
  bool mComplete = true;
  FileSystemsTouched mFileSystems;
};

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

bool FileIdentity::MatchesWrittenUpTo(const struct stat& st) const {
  const FileIdentity other = Of(st);
  return other.dev == dev && other.ino == ino && other.size <= size && other.mtime_ns <= mtime_ns;
}

bool FileIdentity::Matches(const struct stat& st) const {
  const FileIdentity other = Of(st);
  return other.dev == dev && other.ino == ino && other.size == size && other.mtime_ns == mtime_ns;
}

int RunRecord::Begin(const char* journalPath) {
  mNotes.clear();
  mKnown.clear();
  mCreated.clear();
  mUnusedAhead.clear();
  mCreatesAhead.clear();
  mJournalError = 0;
  mRestoreFailed = false;
  mJournalFd = -1;
  mJournalPath.clear();
  if (!journalPath) return kStatusOk;
  mJournalPath = journalPath;
  mMkdirsAhead.clear();
  mJournalFd = KeepIfRegular(gFileSystem->OpenAt(
      AT_FDCWD, journalPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (mJournalFd < 0) {
    LogPrintf("journal write failed: %d\n", errno);
    return kStatusWrite;
  }
  const int status = Append("root " + CurrentRoot());
  if (status != kStatusOk) return status;
  // The journal's own name must be on the disk before anything it guards.
  if (SyncDirectory(".") != 0) {
    mJournalError = errno;
    LogPrintf("journal write failed: %d\n", mJournalError);
    return kStatusWrite;
  }
  return kStatusOk;
}

int RunRecord::Sync() {
  return Write("", true) ? kStatusOk : kStatusWrite;
}

int RunRecord::MakeDurable() {
  if (mJournalFd < 0) return kStatusOk;
  if (mFileSystems.SyncAll(mJournalFd) == 0) return kStatusOk;
  LogPrintf("sync failed: %d\n", errno);
  return kStatusWrite;
}

bool RunRecord::Write(const std::string& text, bool sync) {
  // Without a journal this writes nothing and succeeds. The errno kept here is not cleared before
  // the next Begin, so one failed write or sync makes every later call in the run return false.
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

void RunRecord::Remember(Kind kind, const std::string& path) {
  mFileSystems.Note(path);
  if (kind == kTemp) {
    mNotes.push_back({kind, path});
  } else if (kind != kMkdir) {
    mKnown.insert(path);
    if (kind == kCreate) mCreated.insert(path);
  }
}

void RunRecord::NoteCreatesAhead(const std::vector<const char*>& paths) {
  if (mJournalError) return;  // the next note fails
  std::string text;
  std::vector<std::string> noted;
  std::vector<std::string> dirs;
  for (const char* path : paths) {
    if (Knows(path) || mCreatesAhead.count(path) || path_exists(path)) continue;
    // The directories it needs that are missing, from the top down.
    for (const char* slash = strchr(path, '/'); slash; slash = strchr(slash + 1, '/')) {
      std::string dir(path, static_cast<size_t>(slash - path));
      if (mMkdirsAhead.count(dir) || path_exists(dir.c_str())) continue;
      text += "mkdir " + dir + "\n";
      mMkdirsAhead.insert(dir);
      dirs.push_back(std::move(dir));
    }
    text += std::string("create ") + path + "\n";
    mCreatesAhead.insert(path);
    noted.emplace_back(path);
  }
  if (!noted.empty() && !Write(text, true)) {
    for (const std::string& path : noted) mCreatesAhead.erase(path);
    for (const std::string& dir : dirs) mMkdirsAhead.erase(dir);
  }
}

bool RunRecord::Knows(const char* path) const { return mKnown.count(path) != 0; }

// The line of a temporary file or a directory reaches the disk before the
// name does: a crash of the machine leaves neither unknown.
int RunRecord::NoteTemp(const std::string& path, bool sync) {
  const int status = Append("temp " + path, sync);
  if (status == kStatusOk) Remember(kTemp, path);
  return status;
}

int RunRecord::NoteMkdir(const char* path) {
  if (mMkdirsAhead.count(path)) return kStatusOk;
  return Append(std::string("mkdir ") + path);
}

int RunRecord::NoteCreate(const char* path) {
  const int status = mCreatesAhead.erase(path) ? kStatusOk : Append(std::string("create ") + path);
  if (status == kStatusOk) Remember(kCreate, path);
  return status;
}

// A lost identity line leaves the file checked less at recovery; a failed
// write stops the journal, and the next synced note fails the run.
// Called while the file is open: memory that runs out only loses the line.
void RunRecord::NoteOpened(const char* path, const struct stat& st) {
  try {
    if (!mCreated.count(path)) return;  // a backup's path: it is put back instead
    char line[64];
    snprintf(line, sizeof line, "opened %llu %llu ", static_cast<unsigned long long>(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    (void)Append(line + std::string(path), false);
  } catch (const std::bad_alloc&) {
  }
}

void RunRecord::NoteMade(const char* path, const struct stat& st) {
  try {
    if (!mCreated.count(path)) return;
    (void)Append(IdentityLine("made", FileIdentity::Of(st), path), false);
  } catch (const std::bad_alloc&) {
  }
}

int RunRecord::NoteBackup(const char* path, const struct stat& st) {
  const int status = Append(IdentityLine("backup", FileIdentity::Of(st), path));
  if (status == kStatusOk) Remember(kBackup, path);
  return status;
}

int RunRecord::JournalBackupsAhead(const std::vector<Backup>& backups) {
  if (backups.empty()) return kStatusOk;
  std::string lines;
  for (const Backup& b : backups) lines += IdentityLine("backup", b.identity, b.path.c_str()) + "\n";
  return Write(lines, true) ? kStatusOk : kStatusWrite;
}

void RunRecord::NoteBackupMadeAhead(const Backup& b) {
  Remember(kBackup, b.path);
  mUnusedAhead.insert(b.path);
}

int RunRecord::Commit() {
  const int status = MakeDurable();
  return status != kStatusOk ? status : Append("commit");
}

bool RunRecord::End(int status) {
  if (status != kStatusOk) {
    for (const Note& note : mNotes) {
      ParentDir dir(note.path.c_str());
      if (dir.ok()) (void)gFileSystem->UnlinkAt(dir.fd(), dir.name(), 0);
    }
  }
  if (mJournalFd >= 0) {
    // What the journal names is put back or given up on the disk before
    // the journal goes.
    const bool durable = MakeDurable() == kStatusOk;
    close(mJournalFd);
    mJournalFd = -1;
    if (!mRestoreFailed && durable) (void)gFileSystem->UnlinkAt(AT_FDCWD, mJournalPath.c_str(), 0);
  }
  mNotes.clear();
  mMkdirsAhead.clear();
  mKnown.clear();
  mCreated.clear();
  mUnusedAhead.clear();
  mCreatesAhead.clear();
  mFileSystems.Clear();
  return !mRestoreFailed;
}

int RunRecord::Recover(const char* journalPath) {
  const int fd = OpenRegular(journalPath, O_RDONLY);
  if (fd < 0 && errno == ENOENT) return kStatusOk;
  if (fd < 0) {
    LogPrintf("RECOVER cannot read %s\n", journalPath);
    return kStatusWrite;
  }
  const JournalLines lines(fd);
  JournalSummary summary;
  if (!Summarise(lines, "root " + CurrentRoot(), &summary)) {
    close(fd);
    LogPrintf("RECOVER cannot read %s\n", journalPath);
    return kStatusWrite;
  }
  if (!summary.any) {
    close(fd);
    (void)gFileSystem->UnlinkAt(AT_FDCWD, journalPath, 0);  // cut short before its first line
    return kStatusOk;
  }
  if (!summary.ours) {
    close(fd);
    LogPrintf("RECOVER the journal belongs to another installation: %s\n", summary.first.c_str());
    return kStatusWrite;
  }
  Recovery recovery(summary);
  const bool read = lines.Backward([&](std::string_view line) { recovery.Line(line); }) &&
                    lines.Backward([&](std::string_view line) { recovery.DirectoryLine(line); });
  close(fd);
  if (!read) {
    LogPrintf("RECOVER cannot read %s\n", journalPath);
    return kStatusWrite;
  }
  if (!recovery.Complete()) return kStatusWrite;
  const int root = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool durable = root >= 0 && recovery.SyncFileSystems(root) == 0;
  if (root >= 0) close(root);
  if (!durable) {
    LogPrintf("RECOVER sync failed: %d\n", errno);
    return kStatusWrite;
  }
  (void)gFileSystem->UnlinkAt(AT_FDCWD, journalPath, 0);
  return kStatusOk;
}
