/*
 * Makes a run by the kind of its text and gives it to the tracker, which then decides when DropRun
 * deletes it.
 */
#include "FrameTextRunCache.h"

#include "gfxFontGroup.h"
#include "gfxTextRunWordCache.h"

FrameTextRunCache* gTextRuns = nullptr;

void FrameTextRunCache::DropRun(gfxTextRun* aRun) {
  // Tracker and word cache must let go of the run before the delete. The check admits runs whose
  // tracking failed in MakeTextRun.
  if (aRun->GetTrackingState()->IsTracked()) UntrackObject(aRun);
  gfxTextRunWordCache::RemoveTextRun(aRun);
  delete aRun;
}

gfxTextRun* MakeTextRun(const PRUnichar* aText, PRUint32 aLength, gfxFontGroup* aGroup,
                        const gfxTextRunFactory::Parameters* aParams, PRUint32 aFlags) {
  gfxTextRun* run;
  if (aLength == 0) {
    run = aGroup->MakeEmptyTextRun(aParams, aFlags);
  } else if (aLength == 1 && aText[0] == 0x20) {
    run = aGroup->MakeSpaceTextRun(aParams, aFlags);
  } else {
    run = gfxTextRunWordCache::MakeTextRun(aText, aLength, aGroup, aParams, aFlags);
  }
  if (!run) return nullptr;
  // From here the tracker owns the run; callers must not delete it.
  if (NS_SUCCEEDED(gTextRuns->TrackObject(run))) return run;
  gTextRuns->DropRun(run);
  return nullptr;
}
