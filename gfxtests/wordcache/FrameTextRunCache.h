#ifndef FrameTextRunCache_h__
#define FrameTextRunCache_h__

// The frame text-run cache of test_word_cache: every run it makes is also
// tracked by an expiration tracker (three generations), which frees runs
// left untouched for two to three periods.

#include "gfxTextRun.h"
#include "gfxTextRunFactory.h"
#include "expiration/nsExpirationTracker.h"

class gfxFontGroup;

class FrameTextRunCache : public nsExpirationTracker<gfxTextRun, 3> {
 public:
  explicit FrameTextRunCache(PRUint32 aTimerPeriod) : nsExpirationTracker(aTimerPeriod) {}
  virtual ~FrameTextRunCache() = default;

  void NotifyExpired(gfxTextRun* aRun) override { DropRun(aRun); }

  // Untracks the run when it is tracked, takes it out of the word cache and
  // deletes it.
  void DropRun(gfxTextRun* aRun);
};

// The process's cache; made by the program entry, never destroyed.
extern FrameTextRunCache* gTextRuns;

// A new run that gTextRuns tracks, or null: an empty run for no text, a
// space run for a lone U+0020, else a run from the word cache. A run that
// cannot be tracked is dropped at once.
gfxTextRun* MakeTextRun(const PRUnichar* aText, PRUint32 aLength, gfxFontGroup* aGroup,
                        const gfxTextRunFactory::Parameters* aParams, PRUint32 aFlags);

#endif  // FrameTextRunCache_h__
