// nsExpirationTracker: timer life, constant-time moves, reaping order and
// re-entry, with the runtime's real timer.

#include <prinrval.h>
#include <prthread.h>

#include "nsThreadUtils.h"
#include "tracker_test_support.h"

namespace {

class TrackerTest : public RuntimeTest {};

TEST_F(TrackerTest, FirstAdditionCreatesOneRepeatingTimerWithThePeriod) {
  TestTracker<3> tracker(100);
  Item a, b, c;
  EXPECT_EQ(tracker.Timer(), nullptr);
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  nsITimer* timer = tracker.Timer();
  ASSERT_NE(timer, nullptr);
  // Neither start value is an expected one, so a getter that wrote nothing would fail the checks.
  PRUint32 delay = 0, type = 99;
  timer->GetDelay(&delay);
  timer->GetType(&type);
  EXPECT_EQ(delay, 100u);
  // 1 is nsITimer::TYPE_REPEATING_SLACK, the type StartTimerIfNeeded asks for.
  EXPECT_EQ(type, 1u);
  // b and c enter a generation that is no longer empty, so TrackObject does not reach
  // StartTimerIfNeeded.
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&b)));
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&c)));
  EXPECT_EQ(tracker.Timer(), timer);
}

TEST_F(TrackerTest, PeriodZeroNeverStartsATimerNorNotifies) {
  TestTracker<2> tracker(0);
  Item a;
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  EXPECT_EQ(tracker.Timer(), nullptr);
  PR_Sleep(PR_MillisecondsToInterval(20));
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  EXPECT_TRUE(tracker.expired.empty());
  EXPECT_TRUE(a.state.IsTracked());
}

TEST_F(TrackerTest, UntrackingTheOnlyObjectLeavesTheTimerUntilTheNextTick) {
  // No events are processed in this test, so ageing comes from Tick() alone and does not depend on
  // the clock.
  TestTracker<3> tracker(1000);
  Item a;
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  tracker.UntrackObject(&a);
  EXPECT_FALSE(a.state.IsTracked());
  EXPECT_NE(tracker.Timer(), nullptr);
  // Reaps the empty generation 2, then finds the whole tracker empty and drops the timer.
  tracker.Tick();
  EXPECT_TRUE(tracker.expired.empty());
  EXPECT_EQ(tracker.Timer(), nullptr);
  // Generation 2 is now the newest and is empty, so this addition makes a new timer.
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  EXPECT_NE(tracker.Timer(), nullptr);
}

TEST_F(TrackerTest, UntrackMovesTheLastObjectIntoTheHole) {
  TestTracker<3> tracker(1000);
  Item items[4];
  for (Item& item : items) ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&item)));
  const PRUint32 untrackedIndexBits = items[1].state.Index();

  // Slot 3 is copied over slot 1 and the array shrinks, leaving items 0, 3, 2. The moved object's
  // word must follow it, or its own removal would later hit the wrong slot.
  tracker.UntrackObject(&items[1]);
  const nsTArray<Item*>& gen = tracker.Generation(0);
  ASSERT_EQ(gen.Length(), 3u);
  EXPECT_EQ(gen[1], &items[3]);
  EXPECT_EQ(items[3].state.Generation(), 0u);
  EXPECT_EQ(items[3].state.Index(), 1u);
  // Untracking sets the generation to 15 and leaves the index bits.
  EXPECT_EQ(items[1].state.Generation(), 15u);
  EXPECT_EQ(items[1].state.Index(), untrackedIndexBits);

  // The last element leaves without moving anybody.
  tracker.UntrackObject(&items[3]);
  // items[3] was in slot 1 by then, so items[2] came down from slot 2 to fill its place.
  ASSERT_EQ(gen.Length(), 2u);
  EXPECT_EQ(gen[0], &items[0]);
  EXPECT_EQ(gen[1], &items[2]);
  EXPECT_EQ(items[0].state.Index(), 0u);
  EXPECT_EQ(items[2].state.Index(), 1u);
}

TEST_F(TrackerTest, RefreshInTheNewestGenerationChangesNothing) {
  TestTracker<3> tracker(1000);
  Item a, b;
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&b)));
  const PRUint32 before = a.state.mWord;
  ASSERT_TRUE(NS_SUCCEEDED(tracker.RefreshObject(&a)));
  // Comparing the whole word covers generation and index. Untracking and tracking again would have
  // put b in slot 0 and a in slot 1, changing a's word from 0 to 16.
  EXPECT_EQ(a.state.mWord, before);
  EXPECT_EQ(tracker.Generation(0)[0], &a);
}

TEST_F(TrackerTest, RefreshFromAnOlderGenerationMovesToTheNewest) {
  TestTracker<3> tracker(1000);
  Item a;
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  tracker.Tick();  // generation 2 reaped (empty) and now newest
  ASSERT_EQ(tracker.NewestGeneration(), 2u);
  // Without the refresh, a would be notified at the third tick. In generation 2 its turn comes at
  // the fourth, after generations 1 and 0.
  ASSERT_TRUE(NS_SUCCEEDED(tracker.RefreshObject(&a)));
  EXPECT_EQ(a.state.Generation(), 2u);
  EXPECT_TRUE(tracker.Generation(0).IsEmpty());
}

// An object that NotifyExpired leaves alone is notified again exactly K
// ticks later; the notification comes at the K-th tick after entry.
template <PRUint32 K>
void ExpectNotifiedEveryKTicks() {
  TestTracker<K> tracker(1000);
  Item a;
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  std::vector<int> notifiedAt;
  // With K = 3, a enters generation 0 and the ticks reap 2, 1, 0, so it is notified at tick 3.
  // Generation 0 then becomes the newest with a still in it, which gives ticks 6 and 9.
  for (int tick = 1; tick <= int(3 * K); ++tick) {
    tracker.Tick();
    if (!tracker.expired.empty()) notifiedAt.push_back(tick);
    tracker.expired.clear();
  }
  EXPECT_EQ(notifiedAt, (std::vector<int>{int(K), int(2 * K), int(3 * K)})) << "K=" << K;
}

// 2 and 15 are the smallest and largest K that the tracker's static_assert accepts.
TEST_F(TrackerTest, LeftAloneIsNotifiedAgainKTicksLater) {
  ExpectNotifiedEveryKTicks<2>();
  ExpectNotifiedEveryKTicks<3>();
  ExpectNotifiedEveryKTicks<8>();
  ExpectNotifiedEveryKTicks<15>();
}

TEST_F(TrackerTest, UntrackingUnvisitedObjectsDuringTheWalkStaysInBounds) {
  TestTracker<2> tracker(1000);
  Item items[5];
  for (int i = 0; i < 5; ++i) {
    items[i].id = i;
    ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&items[i])));
  }
  tracker.Tick();  // generation 1 (empty) reaped, now newest
  // The walk visits index 4 first; there the hook untracks items 0 and 1,
  // which moves items 4 and 3 into slots 0 and 1, below the walk.
  bool untracked = false;
  tracker.onExpired = [&](Item* item) {
    // Item 4 is visited twice, and the flag keeps its second visit from untracking items 0 and 1
    // again. UntrackObject needs a tracked object: the generation value 15 lies outside the
    // tracker's array.
    if (item == &items[4] && !untracked) {
      untracked = true;
      tracker.UntrackObject(&items[0]);
      tracker.UntrackObject(&items[1]);
    }
  };
  tracker.Tick();
  std::vector<int> order;
  for (Item* item : tracker.expired) order.push_back(item->id);
  // 4, then clamped to length 3: slot 2 (item 2), slot 1 (item 3), slot 0
  // (item 4, a second time).
  EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 4}));
  EXPECT_FALSE(items[0].state.IsTracked());
  EXPECT_FALSE(items[1].state.IsTracked());
}

TEST_F(TrackerTest, NotifyMayUntrackTheNotifiedObject) {
  TestTracker<2> tracker(1000);
  Item items[3];
  for (Item& item : items) ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&item)));
  // The visited object is the last in the array, so removing it moves no other object and the walk
  // goes on with slots 1 and 0.
  tracker.onExpired = [&](Item* item) { tracker.UntrackObject(item); };
  tracker.Tick();
  tracker.Tick();
  EXPECT_EQ(tracker.expired.size(), 3u);
  EXPECT_TRUE(tracker.HasNoObjects());
  // The tick that emptied the tracker dropped the timer.
  EXPECT_EQ(tracker.Timer(), nullptr);
}

TEST_F(TrackerTest, ReentrantReapDoesNothing) {
  TestTracker<3> tracker(1000);
  Item a, b;
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  tracker.Tick();
  // b goes into generation 2, the newest after one tick, so its turn comes after a's.
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&b)));
  PRUint32 newestInside = 99;
  size_t notifiedInside = 0;
  tracker.onExpired = [&](Item*) {
    notifiedInside = tracker.expired.size();
    // newestGeneration changes only after the walk, so without the reaping flag this call would
    // pick generation 0 again and notify a from inside its own notification, without end.
    tracker.ReapOldestGeneration();
    newestInside = tracker.NewestGeneration();
    EXPECT_EQ(tracker.expired.size(), notifiedInside);
  };
  tracker.Tick();
  tracker.Tick();  // generation 0 (holding a) is reaped here
  EXPECT_EQ(tracker.expired.size(), 1u);
  EXPECT_EQ(newestInside, 1u);  // unchanged while inside the walk
  EXPECT_EQ(tracker.NewestGeneration(), 0u);
}

TEST_F(TrackerTest, RealTimerNotifiesAfterKPeriodsAndNeverEarly) {
  const PRUint32 period = 20;
  TestTracker<3> tracker(period);
  Item a;
  PRIntervalTime start = PR_IntervalNow();
  PRIntervalTime notifiedAfter = 0;
  tracker.onExpired = [&](Item* item) {
    notifiedAfter = PR_IntervalToMilliseconds(PR_IntervalNow() - start);
    tracker.UntrackObject(item);
  };
  ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  // The cap of 200 rounds of 5 ms gives a missing notification about a second before the test
  // fails.
  for (int i = 0; i < 200 && tracker.expired.empty(); ++i) {
    PR_Sleep(PR_MillisecondsToInterval(5));
    NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  }
  ASSERT_EQ(tracker.expired.size(), 1u);
  // a's entry itself starts the timer, so the third tick comes after three full periods, 60 ms. An
  // object that enters between two ticks may wait as little as K-1 periods.
  EXPECT_GE(notifiedAfter, 3 * period);
  // The emptying tick has already run: one more period drops the timer.
  for (int i = 0; i < 100 && tracker.Timer(); ++i) {
    PR_Sleep(PR_MillisecondsToInterval(5));
    NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  }
  // TimerCallback looks for remaining objects right after the reap, so the tick in which the hook
  // untracked a also drops the timer.
  EXPECT_EQ(tracker.Timer(), nullptr);
}

TEST_F(TrackerTest, DestructionLeavesTrackedObjectsAlone) {
  Item a;
  {
    // The inner scope ends the tracker's life before a's.
    TestTracker<3> tracker(10);
    ASSERT_TRUE(NS_SUCCEEDED(tracker.TrackObject(&a)));
  }
  // The destructor does not write to tracked objects, so a's word still gives a generation and
  // index in a tracker that is gone.
  EXPECT_TRUE(a.state.IsTracked());
  // The cancelled timer never calls into the destroyed tracker.
  PR_Sleep(PR_MillisecondsToInterval(30));
  // The 30 ms wait spans three periods of the cancelled timer, and this call would deliver a tick
  // left pending.
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
}

TEST_F(TrackerTest, TrackingWithoutARuntimeFailsAndLeavesTheObjectUntracked) {
  NS_ShutdownORVEX(nullptr);
  {
    TestTracker<3> tracker(100);
    Item a;
    // TrackObject makes the timer before it appends the object or sets its word, so a failure
    // there has nothing to undo.
    EXPECT_TRUE(NS_FAILED(tracker.TrackObject(&a)));
    EXPECT_FALSE(a.state.IsTracked());
    EXPECT_TRUE(tracker.HasNoObjects());
  }
  // Starts the runtime again, as this test itself shut it down.
  ASSERT_TRUE(NS_SUCCEEDED(NS_InitORVEX2(nullptr, nullptr, nullptr)));
}

}  // namespace
