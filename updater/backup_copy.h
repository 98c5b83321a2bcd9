#ifndef UPDATER_BACKUP_COPY_H
#define UPDATER_BACKUP_COPY_H

// The writing of one backup ("<path>.vnt-backup"), in two steps so that a
// backup made ahead of its action can be noted in the journal between
// them: the whole copy, synced, under a temporary name beside the file
// (noted in gRun first), then the rename to the backup name.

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

// Writes the whole content and the bits of the open regular file `in`
// (status `st`) of `path` to a new temporary file in `dir` and syncs it;
// its name in *temp. kStatusOk, kStatusRead or kStatusWrite; a failure
// leaves no temporary file.
int WriteBackupTemp(const char* path, const ParentDir& dir, int in, const struct stat& st,
                    BackupReport* report, std::string* temp);

// Renames the temporary file to the backup name of `path`, or removes it.
// kStatusOk or kStatusWrite.
int RenameBackup(const char* path, const ParentDir& dir, const std::string& temp,
                 BackupReport* report);

#endif  // UPDATER_BACKUP_COPY_H
