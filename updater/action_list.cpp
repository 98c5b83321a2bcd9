#include "actions.h"

#include "progress_ui.h"
#include "status.h"
#include "update_log.h"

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
