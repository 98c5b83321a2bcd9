#include "actions.h"

#include <vector>

#include "backups_ahead.h"
#include "progress_ui.h"
#include "run_record.h"
#include "status.h"
#include "update_log.h"

namespace {

// Actions whose backups and new files the journal notes with one sync.
// Bounded, so that little is done for actions that a failure never lets
// run.
constexpr int kGroupSize = 64;

void NoteGroupAhead(const Action* first) {
  std::vector<const char*> backups;
  std::vector<const char*> newFiles;
  const Action* action = first;
  for (int n = 0; action && n < kGroupSize; action = action->mNext, ++n) {
    if (const char* path = action->BackupPath()) backups.push_back(path);
    if (const char* path = action->NewFilePath()) newFiles.push_back(path);
  }
  make_backups_ahead(backups);
  gRun.NoteCreatesAhead(newFiles);
}

}  // namespace

ActionList::~ActionList() {
  Action* action = mFirst;
  while (action) {
    Action* next = action->mNext;
    delete action;
    action = next;
  }
}

void ActionList::Append(Action* action) {
  if (mLast) {
    mLast->mNext = action;
  } else {
    mFirst = action;
  }
  mLast = action;
  ++mCount;
}

int ActionList::Prepare() {
  if (mCount == 0) {
    LogPrintf("empty action list\n");
    return kStatusBadData;
  }
  for (Action* action = mFirst; action; action = action->mNext) {
    int status = action->Prepare();
    if (status != kStatusOk) return status;
  }
  UpdateProgressUI(1.0f);
  return kStatusOk;
}

int ActionList::Execute() {
  float divisor = static_cast<float>(mCount) / 98.0f;
  int i = 0;
  for (Action* action = mFirst; action; action = action->mNext, ++i) {
    if (i % kGroupSize == 0) NoteGroupAhead(action);
    UpdateProgressUI(static_cast<float>(i) / divisor + 1.0f);
    int status = action->Execute();
    if (status != kStatusOk) {
      LogPrintf("### execution failed\n");
      return status;
    }
  }
  return kStatusOk;
}

void ActionList::Finish(int status) {
  for (Action* action = mFirst; action; action = action->mNext) {
    action->Finish(status);
  }
  UpdateProgressUI(100.0f);
}
