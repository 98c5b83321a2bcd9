// The frame text-run cache of test_word_cache over the real expiration
// tracker, word cache and runtime timer: every kind of run is tracked,
// untouched runs are freed after three ticks and leave the word cache, and
// words stay usable by later runs. Run under ASan, a run freed twice, used
// after its deletion, or never freed shows up here.

#include "FrameTextRunCache.h"

#include <prinrval.h>
#include <prthread.h>

#include "gfxFontGroup.h"
#include "gfxTextRunWordCache.h"
#include "graphics_test_fixture.h"
#include "nsThreadUtils.h"

namespace {

// The cache with its tracker's state opened up: ticks can be given by hand.
class OpenCache : public FrameTextRunCache {
 public:
  using FrameTextRunCache::FrameTextRunCache;
  using FrameTextRunCache::Timer;
  void Tick() { TimerCallback(Timer(), this); }
};

class FrameTextRunCacheTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    group = gfxPlatform::GetPlatform()->NewFontGroup(u"DejaVu Sans,serif", &style, nullptr);
    ASSERT_NE(group, nullptr);
    group->AddRef();
  }
  void TearDown() override {
    // Runs still tracked go with the cache's owner, as at program exit.
    if (cache) {
      while (!cache->HasNoObjects()) cache->Tick();
      delete cache;
    }
    gTextRuns = nullptr;
    if (group) group->Release();
    GraphicsTest::TearDown();
  }
  OpenCache* MakeCache(PRUint32 aPeriod) {
    cache = new OpenCache(aPeriod);
    gTextRuns = cache;
    return cache;
  }
  gfxTextRun* Make(const char16_t* aText) {
    std::u16string_view text(aText);
    return MakeTextRun(text.data(), PRUint32(text.size()), group, &params, 1);
  }

  gfxFontStyle style{FONT_STYLE_NORMAL, 400, 16.0, "x-western", 0.0, 0, 0, 0};
  gfxFontGroup* group = nullptr;
  OpenCache* cache = nullptr;
};

TEST_F(FrameTextRunCacheTest, EmptySpaceAndWordRunsAreAllTrackedAndTheFirstStartsTheTimer) {
  MakeCache(10000);
  EXPECT_EQ(cache->Timer(), nullptr);
  gfxTextRun* empty = Make(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetLength(), 0u);
  EXPECT_NE(cache->Timer(), nullptr);
  gfxTextRun* space = Make(u" ");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->GetLength(), 1u);
  gfxTextRun* word = Make(u"\u062A\u0645\n\u062A\u0605 ");
  ASSERT_NE(word, nullptr);
  for (gfxTextRun* run : {empty, space, word}) {
    EXPECT_TRUE(run->GetTrackingState()->IsTracked());
  }
  EXPECT_GT(word->GetAdvanceWidth(0, word->GetLength(), nullptr), 0.0);
}

TEST_F(FrameTextRunCacheTest, UntouchedRunsAreFreedAtTheThirdTickAndTheirWordsStayUsable) {
  MakeCache(10000);
  gfxTextRunWordCache::ResetStatistics();
  ASSERT_NE(Make(u"alpha beta"), nullptr);
  ASSERT_NE(Make(u"beta gamma"), nullptr);
  cache->Tick();
  cache->Tick();
  EXPECT_FALSE(cache->HasNoObjects());
  cache->Tick();
  EXPECT_TRUE(cache->HasNoObjects());
  // A tick that finds nothing stops the timer.
  cache->Tick();
  EXPECT_EQ(cache->Timer(), nullptr);

  // The freed runs gave their words back; a new run reuses them.
  PRUint64 hitsBefore = gfxTextRunWordCache::GetStatistics().mHits;
  gfxTextRun* again = Make(u"gamma alpha");
  ASSERT_NE(again, nullptr);
  EXPECT_GE(gfxTextRunWordCache::GetStatistics().mHits, hitsBefore + 2);
  EXPECT_NE(cache->Timer(), nullptr);
}

TEST_F(FrameTextRunCacheTest, TheRuntimeTimerExpiresRunsWhileEventsAreProcessed) {
  MakeCache(10);
  for (const char16_t* text : {u"one", u"two three", u"four"}) ASSERT_NE(Make(text), nullptr);
  PRIntervalTime start = PR_IntervalNow();
  while (!cache->HasNoObjects() &&
         PR_IntervalToMilliseconds(PR_IntervalNow() - start) < 5000) {
    NS_ProcessPendingEvents(nullptr, PR_MillisecondsToInterval(20));
    PR_Sleep(PR_MillisecondsToInterval(2));
  }
  EXPECT_TRUE(cache->HasNoObjects());
}

}  // namespace
