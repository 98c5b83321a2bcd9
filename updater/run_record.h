#ifndef UPDATER_RUN_RECORD_H
#define UPDATER_RUN_RECORD_H

// What one run of the updater has changed in the installation, so that a
// failure puts exactly that back, and so that the next run can do it after
// this one was killed.
//
// Every change is noted before it is made: a temporary file, a directory or
// a file created where none was, and (once it is complete) the backup of a
// file before the file is removed or replaced. While the run is active the
// notes also go, one line each, to the journal "update.journal" in the
// update directory:
//   root <installation root>
//   temp <path>      a temporary file that may exist
//   mkdir <path>     a directory made by this run
//   create <path>    a file made where none was
//   backup <dev> <ino> <size> <path>
//                    "<path>.vnt-backup" (that file) holds the whole original
//   commit           every action succeeded: the backups are no longer needed
// The lines of files and backups are synced before their change is made
// (a temporary file or a directory is at worst left over after a crash of
// the machine). The lines of a group of actions are written ahead, with
// one sync for all of them: "create" before any of the files is made
// (a line whose file was never made names nothing to remove), "backup"
// once the backups are whole, before they get their names (a backup not
// there is not put back). Recovery removes directories last, after the
// files in them. A line cut short by a kill is ignored: its change had not
// begun. After a failed write or sync the journal takes no more notes
// (what reached the disk is unknown), so the next change fails. The
// journal is removed once the run has finished or put everything back;
// the next run finds it only after a kill (or a restore that failed) and
// recovers first (Recover).
//
// Only the update thread uses it. Not copyable.

#include <sys/types.h>

#include <string>
#include <unordered_set>
#include <vector>

class RunRecord {
 public:
  RunRecord() = default;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // Starts a record whose journal is "<updateDir>/update.journal"; without
  // an update directory (null) the notes stay in memory. kStatusOk, or
  // kStatusWrite when the journal cannot be written.
  int Begin(const char* updateDir);

  // True when `path` has been noted as backed up or created by this run:
  // its first state is known, and later actions on it keep that.
  bool Knows(const char* path) const;

  // The notes; each is written to the journal before the change it names.
  // kStatusOk, or kStatusWrite when the journal cannot be written (the
  // change must then not be made).
  int NoteTemp(const std::string& path);
  int NoteMkdir(const char* path);
  int NoteCreate(const char* path);
  // Notes ahead, with one sync, "create" for each of `paths` (the files
  // the next actions may make) that nothing is at and that is not known
  // yet; NoteCreate of such a path then writes nothing. A failure is kept
  // for the next note, which then fails as its own sync would have.
  void NoteCreatesAhead(const std::vector<const char*>& paths);
  // After the backup of `path` is complete: its identity, to be checked
  // before it is put back.
  int NoteBackup(const char* path, dev_t dev, ino_t ino, off_t size);
  // Backups made ahead of their actions (backups_ahead.h): their lines
  // are written with one sync before they are renamed to their backup
  // names (kStatusOk, or kStatusWrite: the failure is kept for the next
  // note), then each one renamed is noted.
  struct Backup {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
  };
  int JournalBackupsAhead(const std::vector<Backup>& backups);
  void NoteBackupMadeAhead(const Backup& backup);
  // The action of `path` is about to change it: a backup made ahead is now
  // the one to put back (until then the original is in place).
  void UseBackup(const char* path);
  int Commit();

  // After a failure: puts back the first state of `path` (renames this
  // run's backup over it, or removes the file this run created; a backup
  // made ahead and never used is removed). Logs what failed; a backup
  // that cannot be put back stays where it is.
  void Restore(const char* path);

  // Ends the run: after a failure removes the temporary files and the
  // directories this run made (when empty); removes the journal unless a
  // restore failed. Returns true when everything was put back (or nothing
  // needed to be).
  bool End(int status);

  // Whether a restore of this run failed (its backups were kept).
  bool RestoreFailed() const { return mRestoreFailed; }

  // Recovers after a run killed in the middle: when "<updateDir>/
  // update.journal" exists, puts back what it names (or, after "commit",
  // removes the backups) and removes it. Logs each file put back.
  // kStatusOk (also when there was nothing to do), or kStatusWrite when
  // something could not be put back or the journal names another
  // installation root (the journal then stays).
  static int Recover(const char* updateDir);

 private:
  enum Kind { kTemp, kMkdir, kCreate, kBackup };
  struct Note {
    Kind kind;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    bool undone = false;
    bool unused = false;  // made ahead: the original is still in place
  };

  // Writes `text` to the journal, synced unless `sync` is false. After a
  // failure nothing more is written: false when the journal failed, now
  // or before (mJournalError).
  bool Write(const std::string& text, bool sync);
  // Appends a line the same way; a failure is logged.
  int Append(const std::string& line, bool sync = true);

  std::vector<Note> mNotes;
  std::unordered_set<std::string> mCreatesAhead;  // synced, not yet made
  std::string mJournalPath;
  int mJournalFd = -1;
  int mJournalError = 0;  // errno of a failed journal write or sync
  bool mRestoreFailed = false;
};

// The record of the current run.
extern RunRecord gRun;

#endif  // UPDATER_RUN_RECORD_H
