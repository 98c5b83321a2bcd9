// Cost of the generational tracker against the obvious alternative: a hash
// set of tracked pointers, each object holding its last-use time, scanned
// on every tick.
//
// Reported per benchmark: ns_per_op (per object tracked, refreshed,
// untracked or reported by a tick; shown with the unit "s", the value is in
// nanoseconds). Run with --benchmark_counters_tabular=true.

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_set>
#include <vector>

#include "expiration/nsExpirationTracker.h"
#include "nsOrvex.h"

namespace {

constexpr PRUint32 K = 3;
constexpr PRUint32 kPeriodMS = 1000000;  // the timer never fires during a run

struct Obj {
  nsTrackingState* GetTrackingState() { return &state; }
  nsTrackingState state;
  PRUint64 usedAt = 0;
};

class Tracker final : public nsExpirationTracker<Obj, K> {
 public:
  Tracker() : nsExpirationTracker<Obj, K>(kPeriodMS) {}
  void Tick() { TimerCallback(nullptr, this); }
  size_t notified = 0;

 protected:
  void NotifyExpired(Obj*) override { ++notified; }
};

// The alternative: membership in a hash set, age in the object.
struct StampedSet {
  std::unordered_set<Obj*> tracked;
  PRUint64 now = 0;
  size_t notified = 0;
  void Track(Obj* o) { o->usedAt = now; tracked.insert(o); }
  void Untrack(Obj* o) { tracked.erase(o); }
  void Refresh(Obj* o) { o->usedAt = now; }
  // One tick: every tracked object is examined; the idle ones are reported
  // and count as used again, as the tracker does with objects left alone.
  void Tick() {
    ++now;
    for (Obj* o : tracked) {
      if (now - o->usedAt >= K) {
        ++notified;
        o->usedAt = now;
      }
    }
  }
};

struct Runtime {
  Runtime() { NS_InitORVEX2(nullptr, nullptr, nullptr); }
  ~Runtime() { NS_ShutdownORVEX(nullptr); }
};
Runtime gRuntime;

void SetPerOp(benchmark::State& state, size_t opsPerIteration) {
  state.counters["ns_per_op"] = benchmark::Counter(
      double(opsPerIteration) * double(state.iterations()) / 1e9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Tracker_Track(benchmark::State& state) {
  size_t n = state.range(0);
  std::vector<Obj> objs(n);
  Tracker tracker;
  for (auto _ : state) {
    for (Obj& o : objs) tracker.TrackObject(&o);
    state.PauseTiming();
    for (Obj& o : objs) tracker.UntrackObject(&o);
    state.ResumeTiming();
  }
  SetPerOp(state, n);
}

void BM_Set_Track(benchmark::State& state) {
  size_t n = state.range(0);
  std::vector<Obj> objs(n);
  StampedSet set;
  for (auto _ : state) {
    for (Obj& o : objs) set.Track(&o);
    state.PauseTiming();
    set.tracked.clear();
    state.ResumeTiming();
  }
  SetPerOp(state, n);
}

void BM_Tracker_Untrack(benchmark::State& state) {
  size_t n = state.range(0);
  std::vector<Obj> objs(n);
  Tracker tracker;
  for (auto _ : state) {
    state.PauseTiming();
    for (Obj& o : objs) tracker.TrackObject(&o);
    state.ResumeTiming();
    // Untrack in an order unrelated to the array order.
    for (size_t i = 0; i < n; ++i) tracker.UntrackObject(&objs[(i * 7919) % n]);
  }
  SetPerOp(state, n);
}

void BM_Set_Untrack(benchmark::State& state) {
  size_t n = state.range(0);
  std::vector<Obj> objs(n);
  StampedSet set;
  for (auto _ : state) {
    state.PauseTiming();
    for (Obj& o : objs) set.Track(&o);
    state.ResumeTiming();
    for (size_t i = 0; i < n; ++i) set.Untrack(&objs[(i * 7919) % n]);
  }
  SetPerOp(state, n);
}

// Every refresh moves the object: a tick before each round makes the
// generation that holds them an older one.
void BM_Tracker_Refresh(benchmark::State& state) {
  size_t n = state.range(0);
  std::vector<Obj> objs(n);
  Tracker tracker;
  for (Obj& o : objs) tracker.TrackObject(&o);
  for (auto _ : state) {
    state.PauseTiming();
    tracker.Tick();
    state.ResumeTiming();
    for (size_t i = 0; i < n; ++i) tracker.RefreshObject(&objs[(i * 7919) % n]);
  }
  SetPerOp(state, n);
  for (Obj& o : objs) tracker.UntrackObject(&o);
}

void BM_Set_Refresh(benchmark::State& state) {
  size_t n = state.range(0);
  std::vector<Obj> objs(n);
  StampedSet set;
  for (Obj& o : objs) set.Track(&o);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) set.Refresh(&objs[(i * 7919) % n]);
  }
  SetPerOp(state, n);
}

// A tick that reports a generation of `expiring` objects while `total`
// objects are tracked (the rest were used recently).
void BM_Tracker_Tick(benchmark::State& state) {
  size_t expiring = state.range(0), total = state.range(1);
  std::vector<Obj> objs(total);
  Tracker tracker;
  size_t notifiedInTimedTicks = 0;
  for (size_t i = 0; i < expiring; ++i) tracker.TrackObject(&objs[i]);
  for (auto _ : state) {
    state.PauseTiming();
    // Bring the expiring generation to the oldest place, keeping the recent
    // objects in the newest generation so that they never expire.
    for (PRUint32 t = 0; t + 1 < K; ++t) {
      tracker.Tick();
      for (size_t i = expiring; i < total; ++i) {
        if (objs[i].state.IsTracked()) {
          tracker.RefreshObject(&objs[i]);
        } else {
          tracker.TrackObject(&objs[i]);
        }
      }
    }
    size_t before = tracker.notified;
    state.ResumeTiming();
    tracker.Tick();
    state.PauseTiming();
    notifiedInTimedTicks += tracker.notified - before;
    state.ResumeTiming();
  }
  SetPerOp(state, expiring);
  state.counters["notified_per_tick"] = double(notifiedInTimedTicks) / double(state.iterations());
  for (Obj& o : objs) tracker.UntrackObject(&o);
}

void BM_Set_Tick(benchmark::State& state) {
  size_t expiring = state.range(0), total = state.range(1);
  std::vector<Obj> objs(total);
  StampedSet set;
  size_t notifiedInTimedTicks = 0;
  for (size_t i = 0; i < expiring; ++i) set.Track(&objs[i]);
  for (auto _ : state) {
    state.PauseTiming();
    for (PRUint32 t = 0; t + 1 < K; ++t) set.Tick();
    for (size_t i = expiring; i < total; ++i) set.Track(&objs[i]);
    size_t before = set.notified;
    state.ResumeTiming();
    set.Tick();
    state.PauseTiming();
    notifiedInTimedTicks += set.notified - before;
    state.ResumeTiming();
  }
  SetPerOp(state, expiring);
  state.counters["notified_per_tick"] = double(notifiedInTimedTicks) / double(state.iterations());
}

#define SIZES ->Arg(1000)->Arg(1000000)
BENCHMARK(BM_Tracker_Track) SIZES;
BENCHMARK(BM_Set_Track) SIZES;
BENCHMARK(BM_Tracker_Refresh) SIZES;
BENCHMARK(BM_Set_Refresh) SIZES;
BENCHMARK(BM_Tracker_Untrack) SIZES;
BENCHMARK(BM_Set_Untrack) SIZES;
#define TICKS ->Args({100000, 100000})->Args({100000, 1000000})
BENCHMARK(BM_Tracker_Tick) TICKS;
BENCHMARK(BM_Set_Tick) TICKS;

}  // namespace

BENCHMARK_MAIN();
