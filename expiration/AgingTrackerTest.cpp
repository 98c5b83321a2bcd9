// AgingTrackerTest: drives nsExpirationTracker with K = 3, 4 and 8 through a
// long random mix of track, untrack, refresh and create operations, lets
// real time pass in short sleeps, and checks that every object reported
// expired had been idle for a time inside the window that K, the timer
// period and the sleep length allow.

#include <prinrval.h>
#include <prthread.h>

#include <stdio.h>
#include <stdlib.h>

#include "expiration/nsExpirationTracker.h"
#include "nsOrvex.h"
#include "nsTArray.h"
#include "nsThreadUtils.h"

namespace AgingTrackerTest {

static const PRUint32 iterations = 2;
static const PRUint32 ops = 1000;
// Half the timer period, so a sleep can delay a tick but does not span a whole period by itself.
static const PRUint32 sleepPeriodMS = 50;
static const PRUint32 periodMS = 100;
static const PRUint32 slackMS = 20;
static const bool logging = false;
static const PRUint32 kMaxPoolSize = 50;

// Set by SignalError and cleared at the start of test_random, so one bad expiry in either
// iteration fails the whole run for that K.
static bool error;

static void SignalError() {
  printf("ERROR!\n");
  error = true;
}

struct Object {
  Object() : usedAt(PR_IntervalNow()), hasExpired(false) {}
  // Clears hasExpired as well, which is why NotifyExpired sets the flag after stamping and not
  // before.
  void Stamp() {
    usedAt = PR_IntervalNow();
    hasExpired = false;
  }
  nsTrackingState* GetTrackingState() { return &state; }

  nsTrackingState state;
  PRUint32 usedAt;
  bool hasExpired;
};

static void LogEvent(Object* aObj, const char* aEvent) {
  if (logging) {
    printf("%d %p(%d): %s\n", int(PR_IntervalNow()), static_cast<void*>(aObj),
           int(aObj->usedAt), aEvent);
  }
}

template <PRUint32 K>
class Tracker final : public nsExpirationTracker<Object, K> {
 public:
  Tracker() : nsExpirationTracker<Object, K>(periodMS) {
    Object* obj = new Object();
    if (!pool.AppendElement(obj)) {
      delete obj;  // out of memory: the tracker starts without its object
      return;
    }
    LogEvent(obj, "Created");
  }
  ~Tracker() {
    for (PRUint32 i = 0; i < pool.Length(); ++i) delete pool[i];
    pool.Clear();
  }

  void DoRandomOperation() {
    Object* obj;
    // Values 5 to 7 fall to the default, so three draws in eight do nothing.
    switch (rand() & 0x7) {
      case 0:
        if (pool.Length() < kMaxPoolSize) {
          obj = NewPooledObject();
          if (!obj) break;
          // The base class depends on K, so its members are found only through this->.
          this->TrackObject(obj);
          LogEvent(obj, "Created and added");
        }
        break;
      case 1:
        obj = PickObject();
        if (obj->state.IsTracked()) {
          this->UntrackObject(obj);
          LogEvent(obj, "Removed");
        }
        break;
      case 2:
        obj = PickObject();
        if (!obj->state.IsTracked()) {
          obj->Stamp();
          this->TrackObject(obj);
          LogEvent(obj, "Added");
        }
        break;
      case 3:
        obj = PickObject();
        if (obj->state.IsTracked()) {
          // RefreshObject keeps an object of the newest generation in its place. The new stamp
          // still fits the window, which covers an entry at any moment between two ticks.
          obj->Stamp();
          this->RefreshObject(obj);
          LogEvent(obj, "Marked used");
        }
        break;
      case 4:
        if (pool.Length() < kMaxPoolSize) {
          obj = NewPooledObject();
          if (obj) LogEvent(obj, "Created");
        }
        break;
      default:
        break;
    }
  }

 protected:
  void NotifyExpired(Object* aObj) override {
    LogEvent(aObj, "Expired");
    PRIntervalTime now = PR_IntervalNow();
    // The unsigned subtraction gives the right distance even when the interval counter has wrapped
    // between the two readings.
    PRUint32 timeDiffMS = (now - aObj->usedAt) * 1000 / PR_TicksPerSecond();
    // For K = 3 the window is 2 * 100 - 20 = 180 ms to 3 * (100 + 50) + 20 = 470 ms. The upper
    // bound grants one sleep per period, as ticks wait until the main loop processes events.
    PRUint32 lowerBound = (K - 1) * periodMS - slackMS;
    PRUint32 upperBound = K * (periodMS + sleepPeriodMS) + slackMS;
    if (logging) {
      printf("Checking: %d-%d = %d [%d,%d]\n", int(now), int(aObj->usedAt), int(timeDiffMS),
             int(lowerBound), int(upperBound));
    }
    if (timeDiffMS < lowerBound || timeDiffMS > upperBound) {
      // An object notified twice in one tick (moved into a freed slot below
      // the walk's position) has just been stamped: not an error.
      if (!(timeDiffMS < periodMS && aObj->hasExpired)) SignalError();
    }
    // An object left alone stays in the reaped generation, which becomes the newest, so its idle
    // time must restart here. With K = 3 and no stamp, the next notification would measure about
    // 600 ms, beyond the 470 allowed.
    aObj->Stamp();
    aObj->hasExpired = true;
    // These run inside the tracker's walk and may untrack or refresh aObj itself, or track others.
    DoRandomOperation();
    DoRandomOperation();
    DoRandomOperation();
  }

 private:
  // The pool owns every object of the iteration and never shrinks.
  Object* NewPooledObject() {
    Object* obj = new Object();
    if (!pool.AppendElement(obj)) {
      delete obj;
      return nullptr;
    }
    return obj;
  }
  Object* PickObject() { return pool[static_cast<unsigned>(rand()) % pool.Length()]; }

  nsTArray<Object*> pool;
};

template <PRUint32 K>
static bool test_random() {
  // The seed fixes the sequence of random values but not who draws them, since NotifyExpired also
  // draws when a real tick comes.
  srand(K);
  error = false;
  for (PRUint32 j = 0; j < iterations; ++j) {
    Tracker<K> tracker;
    for (PRUint32 i = 0; i < ops; ++i) {
      // True for one draw in 16, so 1000 operations sleep about 62 times, some 3 seconds per
      // iteration.
      if ((rand() & 0xF) == 0) {
        if (logging) printf("SLEEPING for %dms (%d)\n", int(sleepPeriodMS), int(PR_IntervalNow()));
        PR_Sleep(PR_MillisecondsToInterval(sleepPeriodMS));
        // Timer callbacks run as events on this thread, so this call is where the tracker ages.
        NS_ProcessPendingEvents_P(nullptr, PR_INTERVAL_NO_TIMEOUT);
      }
      tracker.DoRandomOperation();
    }
  }
  return !error;
}

static bool test_random3() { return test_random<3>(); }
static bool test_random4() { return test_random<4>(); }
static bool test_random8() { return test_random<8>(); }

struct Test {
  const char* name;
  bool (*func)();
};

// The null name ends the loop in main, so new entries go above it.
static const Test tests[] = {
    {"test_random3", test_random3},
    {"test_random4", test_random4},
    {"test_random8", test_random8},
    {nullptr, nullptr},
};

}  // namespace AgingTrackerTest

using namespace AgingTrackerTest;

int main(int argc, char** argv) {
  int count = 1;
  // atoi gives 0 for text that is not a number, and then no test runs.
  if (argc > 1) count = atoi(argv[1]);

  // Must come before the first tracker is used, as TrackObject creates its timer through the
  // runtime.
  if (NS_FAILED(NS_InitORVEX2_P(nullptr, nullptr, nullptr))) return -1;

  for (int i = 0; i < count; ++i) {
    for (const Test* t = tests; t->name; ++t) {
      printf("%25s : %s\n", t->name, t->func() ? "SUCCESS" : "FAILURE");
    }
  }

  NS_ShutdownORVEX_P(nullptr);
  return 0;
}
