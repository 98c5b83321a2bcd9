#ifndef updater_link_action_h__
#define updater_link_action_h__

// "link": makes a symbolic link, an addition to the action set of the
// manifest (actions.h):
//
//   link "PATH" "TARGET"
//
// Prepare refuses (kStatusSyntax, logged) a target that is absolute or
// resolves outside the installation (link_target.h), checked from PATH's
// directory. Execute backs up what is at PATH (a file, or a link as a
// link), makes the link under a temporary name beside it and renames it
// over PATH; a directory at PATH is not replaced (kStatusWrite). Finish
// gives up or puts back the backup like an addition: after a failure the
// old file or link is back, and a link made where nothing was stays, as an
// added file does.
//
// Log lines: "PREPARE LINK %s\n", "EXECUTE LINK %s\n", "FINISH LINK %s\n"
// with PATH, and "link target refused: %s (%s)\n" with the fault and the
// target.

#include "actions.h"

class LinkFile final : public Action {
 public:
  int Parse(char* line) override;
  int Prepare() override;
  int Execute() override;
  void Finish(int status) override;
  const char* BackupPath() const override { return mPath; }
  const char* NewFilePath() const override { return mPath; }

  const char* Path() const { return mPath; }
  const char* Target() const { return mTarget; }

 private:
  char* mPath = nullptr;
  char* mTarget = nullptr;
};

#endif  // updater_link_action_h__
