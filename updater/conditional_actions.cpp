// The conditional actions ("add-if", "patch-if"): an unconditional action
// behind a test path.

#include "actions.h"
#include "file_utils.h"
#include "manifest_fields.h"
#include "status.h"

template <class Unconditional>
int ConditionalAction<Unconditional>::Parse(char* line) {
  char* separator;
  int status = TakeTestPathField(&line, &mTestPath);
  if (status == kStatusOk) status = TakeField(&line, &separator);
  if (status == kStatusOk) status = Unconditional::Parse(line);
  return status;
}

template <class Unconditional>
int ConditionalAction<Unconditional>::Prepare() {
  // Must come before the existence test: path_exists is also false for a path that leaves the
  // root, which would then be skipped instead of refused.
  const int inside = check_inside_root(mTestPath);
  if (inside != kStatusOk) return inside;
  if (!path_exists(mTestPath)) {
    // The null path records the skip for Execute and Finish, so a test path that appears or
    // vanishes later changes nothing.
    mTestPath = nullptr;
    return kStatusOk;
  }
  return Unconditional::Prepare();
}

template <class Unconditional>
int ConditionalAction<Unconditional>::Execute() {
  return mTestPath ? Unconditional::Execute() : kStatusOk;
}

template <class Unconditional>
void ConditionalAction<Unconditional>::Finish(int status) {
  if (mTestPath) Unconditional::Finish(status);
}

// The member bodies are visible only here, so each action used conditionally needs its
// instantiation.
template class ConditionalAction<AddFile>;
template class ConditionalAction<PatchFile>;
