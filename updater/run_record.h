#ifndef updater_run_record_h__
#define updater_run_record_h__

// What one run of the updater changes in the installation, noted before
// each change in a journal that belongs to the installation (the file
// kJournalName in its root), so that the next run on that installation,
// from whatever update directory, puts the old files back when this one
// was killed.
//
// The journal's lines:
//   root <installation root>
//   temp <path>      a temporary file that may exist
//   mkdir <path>     a directory made by this run
//   create <path>    a file may be made where none was
//   opened <dev> <ino> <path>
//                    the file of a "create" line, just made
//   made <dev> <ino> <size> <mtime> <path>
//                    that file, whole
//   backup <dev> <ino> <size> <mtime> <path>
//                    "<path>.vnt-backup" (that file) holds the whole original
//   commit           every action succeeded: the backups are no longer needed
// The lines of files and backups are synced before their change is made;
// the identity lines ("opened", "made") and those of temporary files and
// directories are not (a kill never loses them; a crash of the machine
// may, and then leaves at worst a file that is only checked less or left
// over). The lines of a group of actions are written ahead, with one sync
// for all of them: "create" before any of the files is made (a line whose
// file was never made names nothing to remove), "backup" once the backups
// are whole, before they get their names (a backup not there is not put
// back). After a failed write or sync the journal takes no more notes
// (what reached the disk is unknown), so the next change fails. The
// journal is removed once the run has ended, unless a backup could not be
// put back after a failure; the next run finds it only then or after a
// kill, and recovers first (Recover).
//
// Only the update thread uses it. Not copyable.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "file_systems_touched.h"

// The journal's name in the installation root. Manifest paths never name
// it (manifest_fields.h).
inline constexpr char kJournalName[] = ".vnt-update-journal";

// What tells one file from another that later took its name.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtime_ns = 0;

  static FileIdentity Of(const struct stat& st);
  bool Matches(const struct stat& st) const;
  // The same file as it was written up to the moment of the identity (the
  // same node, no larger, no later): what a crash leaves of a file made.
  bool MatchesWrittenUpTo(const struct stat& st) const;
};

class RunRecord {
 public:
  RunRecord() = default;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // Starts a record whose journal is the file `journalPath` (relative to
  // the installation root, the working directory); without one (null) the
  // notes stay in memory. kStatusOk, or kStatusWrite when the journal
  // cannot be written.
  int Begin(const char* journalPath);

  // True when `path` has been noted as backed up or created by this run:
  // its first state is known, and later actions on it keep that.
  bool Knows(const char* path) const;

  // The notes; each is written to the journal before the change it names.
  // kStatusOk, or kStatusWrite when the journal cannot be written (the
  // change must then not be made).
  // A temporary file's line is synced unless `sync` is false (then Sync
  // must follow before the file is made).
  int NoteTemp(const std::string& path, bool sync = true);
  // Syncs the lines written so far. kStatusOk or kStatusWrite.
  int Sync();
  int NoteMkdir(const char* path);
  int NoteCreate(const char* path);
  // Notes ahead, with one sync, "create" for each of `paths` (the files
  // the next actions may make) that nothing is at and that is not known
  // yet, after "mkdir" for each directory above it that is missing;
  // NoteCreate and NoteMkdir of these then write nothing. A failure is
  // kept for the next note, which then fails as its own sync would have.
  void NoteCreatesAhead(const std::vector<const char*>& paths);
  // The file of a NoteCreate, just opened (`st` its status), and then
  // complete: its identity, checked before it is ever removed.
  void NoteOpened(const char* path, const struct stat& st);
  void NoteMade(const char* path, const struct stat& st);
  // After the backup of `path` is complete (`st` its status): its
  // identity, checked before it is put back.
  int NoteBackup(const char* path, const struct stat& st);
  // Backups made ahead of their actions (backups_ahead.h): their lines
  // are written with one sync before they are renamed to their backup
  // names (kStatusOk, or kStatusWrite: the failure is kept for the next
  // note), then each one renamed is noted.
  struct Backup {
    std::string path;
    FileIdentity identity;
  };
  int JournalBackupsAhead(const std::vector<Backup>& backups);
  void NoteBackupMadeAhead(const Backup& backup);
  // The action of `path` is about to change it: a backup made ahead is now
  // needed (until then the original is in place, untouched).
  void UseBackup(const char* path) { mUnusedAhead.erase(path); }
  // True (once) when the backup of `path` was made ahead and its action
  // never changed the original: putting it back would give the same file.
  bool TakeUnusedBackup(const char* path) { return mUnusedAhead.erase(path) != 0; }
  // Makes every change so far durable (one sync of the file system), then
  // notes "commit".
  int Commit();

  // A backup could not be put back after a failure: the journal is kept,
  // so that the next run puts it back.
  void RestoreFailed() { mRestoreFailed = true; }

  // Ends the run: after a failure removes the temporary files; makes every
  // change durable and then removes the journal, unless a restore failed. Returns true when everything was put
  // back (or nothing needed to be).
  bool End(int status);

  // Recovers after a run killed in the middle: when the journal
  // `journalPath` exists, puts back what it names (or, after "commit",
  // removes the backups) and removes it. Each file is first checked to be
  // the one the journal names; one that is not is left alone (logged).
  // Logs each file put back or removed. kStatusOk (also when there was
  // nothing to do), or kStatusWrite when something could not be put back,
  // the journal cannot be read, or it names another installation root
  // (the journal then stays).
  static int Recover(const char* journalPath);

 private:
  enum Kind { kTemp, kMkdir, kCreate, kBackup };
  struct Note {
    Kind kind;
    std::string path;
  };

  // Writes `text` to the journal, synced unless `sync` is false. After a
  // failure nothing more is written: false when the journal failed, now
  // or before (mJournalError).
  bool Write(const std::string& text, bool sync);
  // Appends a line the same way; a failure is logged.
  int Append(const std::string& line, bool sync = true);
  // One sync of the file system of the journal (the installation's).
  int MakeDurable();
  void Remember(Kind kind, const std::string& path);

  std::vector<Note> mNotes;
  std::unordered_set<std::string> mKnown;         // paths backed up or created
  std::unordered_set<std::string> mCreated;       // paths created
  std::unordered_set<std::string> mUnusedAhead;   // backed up ahead, original untouched
  std::unordered_set<std::string> mCreatesAhead;  // synced, not yet made
  std::unordered_set<std::string> mMkdirsAhead;   // noted ahead
  std::string mJournalPath;
  int mJournalFd = -1;
  int mJournalError = 0;  // errno of a failed journal write or sync
  bool mRestoreFailed = false;
  FileSystemsTouched mFileSystems;  // besides the journal's, synced at each commit point
};

// The record of the current run.
extern RunRecord gRun;

#endif  // updater_run_record_h__
