#include "link_action.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "beneath.h"
#include "file_utils.h"
#include "link_backup.h"
#include "link_target.h"
#include "manifest_fields.h"
#include "run_record.h"
#include "status.h"
#include "update_log.h"

int LinkFile::Parse(char* line) {
  char* separator = nullptr;
  int status = TakePathField(&line, &mPath);
  if (status == kStatusOk) status = TakeField(&line, &separator);
  if (status == kStatusOk) status = TakeField(&line, &mTarget);
  return status;
}

int LinkFile::Prepare() {
  LogPrintf("PREPARE LINK %s\n", mPath);
  const int inside = check_inside_root(mPath);
  if (inside != kStatusOk) return inside;
  const int root = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const LinkTargetFault fault =
      root >= 0 ? CheckLinkTarget(root, mPath, mTarget) : LinkTargetFault::kLeavesRoot;
  if (root >= 0) close(root);
  if (fault != LinkTargetFault::kNone) {
    LogPrintf("link target refused: %s (%s)\n", LinkTargetFaultText(fault), mTarget);
    return kStatusSyntax;
  }
  return kStatusOk;
}

int LinkFile::Execute() {
  LogPrintf("EXECUTE LINK %s\n", mPath);
  int status;
  if (path_exists(mPath)) {
    ParentDir dir(mPath);
    struct stat st;
    if (!dir.ok() || fstatat(dir.fd(), dir.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return kStatusWrite;
    if (S_ISDIR(st.st_mode)) {
      LogPrintf("link failed: a directory is in the way (%s)\n", mPath);
      return kStatusWrite;
    }
    status = backup_create(mPath);
    if (status != kStatusOk) return status;
  } else {
    status = ensure_parent_dir(mPath);
    if (status != kStatusOk) return status;
    if (!gRun.Knows(mPath) && (status = gRun.NoteCreate(mPath)) != kStatusOk) return status;
  }
  ParentDir dir(mPath);
  if (!dir.ok()) return LeftTheRoot(errno) ? kStatusSyntax : kStatusWrite;
  return PlaceLink(mPath, dir, dir.name(), mTarget);
}

void LinkFile::Finish(int status) {
  LogPrintf("FINISH LINK %s\n", mPath);
  backup_finish(mPath, status);
}
