#ifndef updater_backups_ahead_h__
#define updater_backups_ahead_h__

// Backups made for a group of actions before the first of them runs, so
// that the journal notes them all with one sync instead of one each, and
// so that they are copied and synced on a thread of their own while the
// group before runs.
//
// Each backup is made as backup_create makes it (file_utils.h): the whole
// copy synced under a temporary name (noted first); then all are noted in
// the journal with one sync, and only then renamed to their backup names,
// so that a kill never leaves a backup the journal does not know. An
// original is not touched before its action's turn; backup_create then
// finds its backup made. Only plain regular files (one name, not a link,
// nothing under the backup name) are backed up ahead, each file once
// whatever paths lead to it, none that an action of the group running
// meanwhile reaches by any path, at most a bound of bytes at once,
// and only on a file system with ample free room: nothing that runs
// before their turn reaches them, and they take no room that a new file
// of an earlier action needs.
//
// Nothing is logged ahead. A backup that fails ahead fails at its turn,
// with the same lines; one that failed for want of space (which the
// group's originals still take) is left to its turn, to be made then.

#include <sys/types.h>

#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "run_record.h"

class BackupsAhead {
 public:
  BackupsAhead() = default;
  // Waits for the thread; what it made and was not taken is removed.
  ~BackupsAhead();
  BackupsAhead(const BackupsAhead&) = delete;
  BackupsAhead& operator=(const BackupsAhead&) = delete;

  // Starts making the backups of `paths` (those the actions of a group
  // will make, in their order), leaving out the paths of `busy` (those of
  // the actions that run meanwhile). After Finish of the group before.
  void Start(const std::vector<const char*>& paths, const std::vector<const char*>& busy);

  // Waits for the backups started, notes them in the journal with one sync
  // and renames them to their backup names; those that failed are kept
  // for TakeFailure.
  void Finish();

  // When the backup of `path` failed ahead: logs what that failure logged,
  // sets *status to its status, forgets it and returns true.
  static bool TakeFailure(const char* path, int* status);

  struct Made {
    RunRecord::Backup backup;
    dev_t originalDev;  // the file chosen, which the copy must be of
    ino_t originalIno;
    std::string temp;  // its temporary name beside the file
    bool written = false;
    bool readOnly = false;  // the original lacks its owner's write bit
  };
  struct Failure {
    int status;
    std::string log;
  };

 private:
  std::vector<Made> mMade;
  std::unordered_map<std::string, Failure> mFailures;
  std::thread mThread;
};

#endif  // updater_backups_ahead_h__
