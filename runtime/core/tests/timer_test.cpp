// Timers: made through the component manager, fired on their thread
// inside event processing, never early.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "nsCOMPtr.h"
#include "nsComponentManagerUtils.h"
#include "nsITimer.h"
#include "nsOrvex.h"
#include "nsThreadUtils.h"

namespace {

// Tests arm timers with a function or a callback object, then drive event processing by hand so
// that firings happen at known points. Most function timers report to RecordFiring, which writes
// into a FireLog passed as the closure, and the test then checks counts and times. TimerTest wraps
// a runtime start and stop around its tests, while the plain TEST cases at the end handle that
// themselves. Times come from steady_clock, which never goes backwards, so the differences are
// real elapsed time.
typedef std::chrono::steady_clock Clock;

// Reaches the callback as a raw pointer, so it must outlive the last firing. Nothing here is
// locked: use it only for timers that fire on the thread that reads it.
struct FireLog {
  std::vector<Clock::time_point> starts;
  std::vector<Clock::time_point> ends;
  std::thread::id thread;
  int count = 0;
  nsITimer* cancelAfter = nullptr;  // cancel and drop this timer at the 2nd firing
  // When set, points at the test's own reference, which the second firing clears. Null leaves the
  // timer alone.
  nsCOMPtr<nsITimer>* holder = nullptr;
};

void RecordFiring(nsITimer* aTimer, void* aClosure) {
  FireLog* log = static_cast<FireLog*>(aClosure);
  // The start is taken first and the end last, so the gap between two firings leaves out the time
  // spent in the callback itself.
  log->starts.push_back(Clock::now());
  log->thread = std::this_thread::get_id();
  ++log->count;
  if (log->holder && log->count == 2) {
    // Cancel and release from inside the callback: the timer must stay
    // valid until the callback returns.
    aTimer->Cancel();
    *log->holder = nullptr;
  }
  // Still valid after the release above, because the log belongs to the test and not to the timer.
  log->ends.push_back(Clock::now());
}

// Processes events every few milliseconds for the given time.
void PumpFor(std::chrono::milliseconds aDuration) {
  // The deadline is checked only before each sleep, so the last round can run past it: with 20 ms
  // asked, a check at 19 ms still sleeps 3 ms and processes at about 22 ms.
  const Clock::time_point end = Clock::now() + aDuration;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  }
}

// A fatal failure in SetUp skips the test body. TearDown expects a running runtime, so a test that
// stops it must start it again before it ends.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK); }
  void TearDown() override { EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK); }

  nsCOMPtr<nsITimer> NewTimer() {
    // Starts as a failure, so a creation that leaves rv unwritten is noticed. The check below is
    // an EXPECT because ASSERT needs a function returning void; callers can therefore receive
    // null.
    nsresult rv = NS_ERROR_FAILURE;
    nsCOMPtr<nsITimer> timer = do_CreateInstance(NS_TIMER_CONTRACTID, &rv);
    EXPECT_EQ(rv, NS_OK);
    return timer;
  }
};

TEST_F(TimerTest, RepeatingTimerFiresOncePerPeriodAndNeverEarly) {
  const int kPeriodMs = 50;
  const int kPeriods = 6;
  nsCOMPtr<nsITimer> timer = NewTimer();
  ASSERT_TRUE(timer);
  FireLog log;
  const Clock::time_point armed = Clock::now();
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, kPeriodMs, nsITimer::TYPE_REPEATING_SLACK),
            NS_OK);
  // 6 * 50 + 25 = 325 ms: half a period beyond the sixth due time, while a seventh firing is due
  // at 350 ms at the earliest.
  PumpFor(std::chrono::milliseconds(kPeriods * kPeriodMs + kPeriodMs / 2));
  timer->Cancel();

  // About one firing per period: never more, and not much fewer even on a
  // busy machine (the slack rule adds the processing delay to each period).
  EXPECT_LE(log.count, kPeriods);
  EXPECT_GE(log.count, kPeriods - 3);
  // Must be fatal, since the next check reads the first element.
  ASSERT_FALSE(log.starts.empty());
  EXPECT_GE(log.starts[0] - armed, std::chrono::milliseconds(kPeriodMs)) << "first firing early";
  for (size_t i = 1; i < log.starts.size(); ++i) {
    // The period counts from the end of the previous callback.
    EXPECT_GE(log.starts[i] - log.ends[i - 1], std::chrono::milliseconds(kPeriodMs))
        << "firing " << i << " early";
  }
  EXPECT_EQ(log.thread, std::this_thread::get_id());
}

TEST_F(TimerTest, TimersFireOnlyInsideEventProcessing) {
  nsCOMPtr<nsITimer> timer = NewTimer();
  FireLog log;
  // A zero period makes the timer due at once, so only the lack of processing can hold it back
  // during the sleep.
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 0, nsITimer::TYPE_REPEATING_SLACK), NS_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(log.count, 0);
  // A due timer fires in the processing that finds it due, and at most
  // once per call even with a zero period.
  EXPECT_EQ(NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT), NS_OK);
  EXPECT_EQ(log.count, 1);
  EXPECT_EQ(NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT), NS_OK);
  EXPECT_EQ(log.count, 2);
  timer->Cancel();
}

TEST_F(TimerTest, OneShotFiresOnce) {
  nsCOMPtr<nsITimer> timer = NewTimer();
  FireLog log;
  const Clock::time_point armed = Clock::now();
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 30, nsITimer::TYPE_ONE_SHOT), NS_OK);
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  EXPECT_EQ(log.count, 0) << "fired before its time";
  // Four times the delay, so a one-shot that wrongly repeated would have time to show a second
  // firing.
  PumpFor(std::chrono::milliseconds(120));
  EXPECT_EQ(log.count, 1);
  ASSERT_EQ(log.starts.size(), 1u);
  EXPECT_GE(log.starts[0] - armed, std::chrono::milliseconds(30));

  // Init again re-arms the same timer.
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 0, nsITimer::TYPE_ONE_SHOT), NS_OK);
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  // The log is not reset between the two armings, so the count goes from 1 to 2.
  EXPECT_EQ(log.count, 2);
}

TEST_F(TimerTest, CancelStopsIt) {
  nsCOMPtr<nsITimer> timer = NewTimer();
  FireLog log;
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 0, nsITimer::TYPE_REPEATING_SLACK), NS_OK);
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  EXPECT_EQ(log.count, 1);
  EXPECT_EQ(timer->Cancel(), NS_OK);
  // Several processing rounds, in each of which a zero-period timer still armed would fire.
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(log.count, 1);
}

TEST_F(TimerTest, CancelAndReleaseInsideTheCallback) {
  nsCOMPtr<nsITimer> timer = NewTimer();
  FireLog log;
  // Makes the callback clear this very variable, so the test holds no reference once the second
  // firing is under way.
  log.holder = &timer;
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 0, nsITimer::TYPE_REPEATING_SLACK), NS_OK);
  // Two rounds reach the cancelling callback; the other three would reveal a firing after it.
  for (int i = 0; i < 5; ++i) NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  EXPECT_EQ(log.count, 2);
  EXPECT_FALSE(timer);
}

TEST_F(TimerTest, BadArgumentsAreRefused) {
  nsCOMPtr<nsITimer> timer = NewTimer();
  FireLog log;
  // Each call spoils a single argument, in turn the function, the type and the callback object, so
  // a failure points at its cause.
  EXPECT_EQ(timer->InitWithFuncCallback(nullptr, &log, 10, nsITimer::TYPE_ONE_SHOT), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 10, 9), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(timer->InitWithCallback(nullptr, 10, nsITimer::TYPE_ONE_SHOT), NS_ERROR_INVALID_ARG);
}

// Tracks live instances in the caller's counter, up in the constructor and down in the destructor,
// so that int must outlive the object. The private destructor leaves deletion to Release.
class testCallback final : public nsITimerCallback {
 public:
  NS_DECL_ISUPPORTS
  explicit testCallback(int* aLive) : mLive(aLive) { ++*mLive; }
  NS_IMETHOD Notify(nsITimer*) override {
    ++mNotified;
    return NS_OK;
  }
  int mNotified = 0;

 private:
  ~testCallback() override { --*mLive; }
  int* mLive;
};

NS_IMPL_ISUPPORTS1(testCallback, nsITimerCallback)

TEST_F(TimerTest, CallbackObjectIsHeldUntilAOneShotFired) {
  int live = 0;
  nsCOMPtr<nsITimer> timer = NewTimer();
  {
    nsCOMPtr<nsITimerCallback> callback = new testCallback(&live);
    ASSERT_EQ(timer->InitWithCallback(callback, 0, nsITimer::TYPE_ONE_SHOT), NS_OK);
    // Both this reference and callback end with the block, so the live count of 1 checked after it
    // is owed to the timer alone.
    nsCOMPtr<nsITimerCallback> held;
    EXPECT_EQ(timer->GetCallback(getter_AddRefs(held)), NS_OK);
    EXPECT_EQ(held, callback);
  }
  EXPECT_EQ(live, 1);
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  EXPECT_EQ(live, 0) << "a fired one-shot timer lets go of its callback";
}

TEST_F(TimerTest, TimerMadeOnAnotherThreadFiresThere) {
  nsCOMPtr<nsIThread> worker;
  ASSERT_EQ(NS_NewThread(getter_AddRefs(worker)), NS_OK);
  std::atomic<int> fired{0};
  std::atomic<bool> onWorker{false};
  nsCOMPtr<nsITimer> timer;
  // Holds raw pointers to locals of the test, which stay valid because the worker is shut down
  // before they go out of scope.
  struct Closure {
    std::atomic<int>* fired;
    std::atomic<bool>* onWorker;
    nsIThread* worker;
  } closure{&fired, &onWorker, worker};
  nsCOMPtr<nsIRunnable> make = NS_NewRunnableFunction([&]() {
    // Created inside the event because a timer fires on the thread that made it.
    timer = do_CreateInstance(NS_TIMER_CONTRACTID);
    timer->InitWithFuncCallback(
        [](nsITimer*, void* aClosure) {
          Closure* c = static_cast<Closure*>(aClosure);
          PRBool on = PR_FALSE;
          c->worker->IsOnCurrentThread(&on);
          // Stored before fired is raised, so once the waiting loop sees a firing, the thread
          // check is already recorded.
          c->onWorker->store(on != PR_FALSE);
          ++*c->fired;
        },
        &closure, 10, nsITimer::TYPE_ONE_SHOT);
  });
  ASSERT_EQ(worker->Dispatch(make, nsIEventTarget::DISPATCH_SYNC), NS_OK);
  // The worker waits for its timer by itself; nothing here pumps it.
  for (int i = 0; i < 200 && fired.load() == 0; ++i) {
    // Gives up after about 200 * 5 ms = 1 s, so a timer that never fires fails the test instead of
    // hanging it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(fired.load(), 1);
  EXPECT_TRUE(onWorker.load());
  EXPECT_EQ(worker->Shutdown(), NS_OK);
  timer = nullptr;
}

TEST_F(TimerTest, AnArmedTimerKeepsRunningWhenItsUserDropsItUntilTheStop) {
  int live = 0;
  // The raw pointer serves to read mNotified after both references below are gone. It is valid
  // only while the armed timer holds the object, so after the stop just the live counter may be
  // read.
  testCallback* callback = new testCallback(&live);
  {
    nsCOMPtr<nsITimerCallback> held = callback;
    nsCOMPtr<nsITimer> timer = NewTimer();
    ASSERT_EQ(timer->InitWithCallback(callback, 0, nsITimer::TYPE_REPEATING_SLACK), NS_OK);
  }
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  EXPECT_EQ(callback->mNotified, 1);
  NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT);
  EXPECT_EQ(callback->mNotified, 2);
  EXPECT_EQ(live, 1);
  // The stop cancels the timer, which frees it and its callback.
  ASSERT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
  EXPECT_EQ(live, 0);
  // TearDown stops the runtime again and expects success, so it needs one that is running.
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
}

TEST(TimerWithoutRuntime, TimersCannotBeMadeBeforeTheStart) {
  // Starts as success, so the expected error can only come from the call.
  nsresult rv = NS_OK;
  nsCOMPtr<nsITimer> timer = do_CreateInstance(NS_TIMER_CONTRACTID, &rv);
  EXPECT_FALSE(timer);
  EXPECT_EQ(rv, NS_ERROR_NOT_INITIALIZED);
}

TEST(TimerAtStop, TheStopCancelsArmedTimersWithoutFiringThem) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsCOMPtr<nsITimer> timer = do_CreateInstance(NS_TIMER_CONTRACTID);
  ASSERT_TRUE(timer);
  FireLog log;
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 0, nsITimer::TYPE_ONE_SHOT), NS_OK);
  // Due, but the stop only runs queued events: a timer's closure may be
  // gone by now.
  ASSERT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
  EXPECT_EQ(log.count, 0);
}

TEST(TimerAfterStop, ATimerKeptPastTheStopCannotBeArmed) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsCOMPtr<nsITimer> timer = do_CreateInstance(NS_TIMER_CONTRACTID);
  ASSERT_TRUE(timer);
  FireLog log;
  // One second is far longer than the test needs, so the timer is still armed and not yet due when
  // the stop comes.
  ASSERT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 1000, nsITimer::TYPE_REPEATING_SLACK), NS_OK);
  ASSERT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
  EXPECT_EQ(timer->InitWithFuncCallback(RecordFiring, &log, 0, nsITimer::TYPE_ONE_SHOT),
            NS_ERROR_NOT_INITIALIZED);
  // Cancelling stays harmless on a timer that the stop has already cancelled.
  EXPECT_EQ(timer->Cancel(), NS_OK);
}

}  // namespace
