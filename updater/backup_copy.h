#ifndef updater_backup_copy_h__
#define updater_backup_copy_h__

// The writing of one backup ("<path>.vnt-backup"), in steps so that the
// backups made ahead of their actions are written one after another and
// then synced one after another (the disk writes of each while the next
// is copied), and noted in the journal before they are renamed: the whole
// copy under a temporary name beside the file (noted in gRun first), its
// sync, then the rename to the backup name.

#include <sys/stat.h>

#include <string>

class ParentDir;

// How the failures of a backup are told: logged at once, or, for a backup
// made ahead of its action, kept (the text and the errno) to be told at
// the action's turn.
struct BackupReport {
  bool keep = false;
  std::string text;  // what was kept
  int error = 0;     // errno of the failure
};

// A new name for a temporary file beside `path`, noted in gRun (only the
// update thread calls this), the line synced unless `sync` is false (then
// gRun.Sync() must follow before the file is made). kStatusOk or
// kStatusWrite.
int NoteBackupTemp(const char* path, std::string* temp, bool sync = true);

// Writes the whole content and the bits of the open regular file `in`
// (status `st`), to be named `destination` (its name in the log), to the
// new temporary file `temp` in `dir` and
// syncs it (unless `sync` is false: then SyncBackupTemp follows).
// kStatusOk, kStatusRead or kStatusWrite; a failure leaves no temporary
// file. Touches nothing shared but gFileSystem.
int WriteBackupTemp(const char* destination, const ParentDir& dir, int in, const struct stat& st, bool sync,
                    BackupReport* report, const std::string& temp);

// Syncs the temporary file `temp` in `dir` written without a sync, or
// removes it. kStatusOk or kStatusWrite.
int SyncBackupTemp(const ParentDir& dir, const std::string& temp, BackupReport* report);

// Renames the temporary file to the backup name of `path`, or removes it.
// kStatusOk or kStatusWrite.
int RenameBackup(const char* path, const ParentDir& dir, const std::string& temp,
                 BackupReport* report);

#endif  // updater_backup_copy_h__
