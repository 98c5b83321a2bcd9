#include "actions.h"

#include <memory>
#include <new>
#include <vector>

#include "backup_removal.h"
#include "backups_ahead.h"
#include "outcome.h"
#include "patches_ahead.h"
#include "progress_ui.h"
#include "run_record.h"
#include "signed_update.h"
#include "status.h"
#include "update_log.h"

namespace {

// Actions whose backups and new files the journal notes with one sync.
// Bounded, so that little is done for actions that a failure never lets
// run.
constexpr int kGroupSize = 64;

// What the group of actions from `first` on backs up and makes.
struct Group {
  std::vector<const char*> backups;
  std::vector<const char*> newFiles;
  std::vector<const char*> all;
};

Group GroupFrom(const Action* first) {
  Group group;
  const Action* action = first;
  for (int n = 0; action && n < kGroupSize; action = action->mNext, ++n) {
    if (const char* path = action->BackupPath()) group.backups.push_back(path);
    if (const char* path = action->NewFilePath()) group.newFiles.push_back(path);
  }
  group.all = group.backups;
  group.all.insert(group.all.end(), group.newFiles.begin(), group.newFiles.end());
  return group;
}

// Before the group from `action` on: its backups made ahead are noted and
// named (those of the first group are made now), its new files noted, and
// the backups of the next group started while this one runs.
void StartGroup(const Action* action, bool first, BackupsAhead* ahead) {
  const Group group = GroupFrom(action);
  if (first) ahead->Start(group.backups, {});
  ahead->Finish();
  gRun.NoteCreatesAhead(group.newFiles);
  const Action* next = action;
  for (int n = 0; next && n < kGroupSize; ++n) next = next->mNext;
  if (next) ahead->Start(GroupFrom(next).backups, group.all);
}

// The calls into the actions: memory that runs out in one of them ends its
// pass with kStatusNoMemory, as a failed allocation of its own would.
int PrepareAction(Action* action) {
  try {
    return action->Prepare();
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}

int ExecuteAction(Action* action, int i, BackupsAhead* ahead) {
  try {
    if (i % kGroupSize == 0) StartGroup(action, i == 0, ahead);
    return action->Execute();
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}

void FinishAction(Action* action, int status) {
  try {
    action->Finish(status);
  } catch (const std::bad_alloc&) {
    // What it could not finish stays as it is (a backup is kept).
  }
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
    int status = PrepareAction(action);
    if (status != kStatusOk) return status;
  }
  UpdateProgressUI(1.0f);
  return kStatusOk;
}

int ActionList::Execute() {
  float divisor = static_cast<float>(mCount) / 98.0f;
  int i = 0;
  BackupsAhead ahead;  // stops and removes what it made when the loop ends early
  std::unique_ptr<PatchesAhead> patches;
  // A signed run confirms each temporary patch file against its item at
  // the action's turn, just before it is applied, so its patches are not
  // applied ahead from what the file held earlier.
  try {
    if (!gSignedUpdate.Active()) patches = std::make_unique<PatchesAhead>(mFirst);
  } catch (const std::bad_alloc&) {
    // Each patch is applied at its turn.
  }
  for (Action* action = mFirst; action; action = action->mNext, ++i) {
    UpdateProgressUI(static_cast<float>(i) / divisor + 1.0f);
    int status = ExecuteAction(action, i, &ahead);
    if (status != kStatusOk) {
      LogPrintf("### execution failed\n");
      return status;
    }
  }
  return kStatusOk;
}

void ActionList::Finish(int status) {
  if (status == kStatusOk) {
    try {
      std::vector<const char*> backups;
      for (const Action* action = mFirst; action; action = action->mNext) {
        if (const char* path = action->BackupPath()) backups.push_back(path);
      }
      RemoveBackupsAhead(backups);
    } catch (const std::bad_alloc&) {
      ForgetBackupRemovals();  // each action removes its own
    }
  }
  for (Action* action = mFirst; action; action = action->mNext) {
    FinishAction(action, status);
  }
  ForgetBackupRemovals();
  if (status != kStatusOk) HoldProgressDisplay();  // the text bar stops where the failure came
  UpdateProgressUI(100.0f);
}
