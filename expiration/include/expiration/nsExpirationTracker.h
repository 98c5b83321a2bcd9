#ifndef nsExpirationTracker_h__
#define nsExpirationTracker_h__

// nsExpirationTracker<T, K>: reports objects left unused for about K timer
// periods.
//
// Tracked objects live in K generations (arrays of pointers). An object
// that is tracked or refreshed goes into the newest generation; a
// repeating timer ages the generations by one step per period: each tick
// walks the oldest generation, calls NotifyExpired for every object still
// in it, and then makes that generation the newest. An object that enters
// between two ticks is therefore notified at the K-th tick after its
// entry, between K-1 and K periods later.
//
// Contract:
// - T provides `nsTrackingState* GetTrackingState()`; a new T starts "not
//   tracked" (nsTrackingState's default). The tracker never owns, frees or
//   copies tracked objects.
// - TrackObject, UntrackObject and RefreshObject take constant time: each
//   object carries its own position, and removal moves the last element
//   of its generation into the hole.
// - The timer is created only by an addition into an empty newest
//   generation, and dropped by the first tick that finds every generation
//   empty. A period of 0 never starts a timer and never notifies.
// - NotifyExpired may untrack, refresh or track any object, the notified
//   one included; a nested ReapOldestGeneration does nothing.
// - Everything runs on the thread that processes the runtime's events;
//   there is no locking.
//
// Not copyable: the timer's closure is the tracker's address.

#include "nsCOMPtr.h"
#include "nsComponentManagerUtils.h"
#include "nsITimer.h"
#include "nsTArray.h"
#include "nsTrackingState.h"
#include "nscore.h"

template <class T, PRUint32 K>
class nsExpirationTracker {
  static_assert(K >= 2 && K <= 15,
                "K needs 2 to 15 generations: the field has four bits and 15 means untracked");

 public:
  // aTimerPeriod in milliseconds; no timer runs until the first addition.
  explicit nsExpirationTracker(PRUint32 aTimerPeriod) : timerPeriod(aTimerPeriod) {}

  nsExpirationTracker(const nsExpirationTracker&) = delete;
  nsExpirationTracker& operator=(const nsExpirationTracker&) = delete;

 protected:
  // Not virtual: an instance is destroyed through its most derived type.
  // Cancels the timer; objects still tracked are neither notified nor
  // touched.
  ~nsExpirationTracker() {
    if (timer) {
      timer->Cancel();
      timer = nullptr;
    }
    for (PRUint32 g = K; g-- > 0;) {
      generations[g].Clear();
      generations[g].Compact();
    }
  }

 public:
  // aObj must not be tracked. Fails, leaving it untracked, when the newest
  // generation is full (2^28 objects), the timer cannot be made, or the
  // array cannot grow.
  nsresult TrackObject(T* aObj) {
    nsTrackingState* state = aObj->GetTrackingState();
    nsTArray<T*>& generation = generations[newestGeneration];
    PRUint32 index = generation.Length();
    if (index > nsTrackingState::kMaxIndex) return NS_ERROR_OUT_OF_MEMORY;
    if (index == 0) {
      nsresult rv = StartTimerIfNeeded();
      if (NS_FAILED(rv)) return rv;
    }
    if (!generation.AppendElement(aObj)) return NS_ERROR_OUT_OF_MEMORY;
    state->Set(newestGeneration, index);
    return NS_OK;
  }

  // aObj must be tracked. The timer is left alone even when this empties
  // the tracker: the next tick stops it.
  void UntrackObject(T* aObj) {
    nsTrackingState* state = aObj->GetTrackingState();
    nsTArray<T*>& generation = generations[state->Generation()];
    PRUint32 index = state->Index();
    PRUint32 last = generation.Length() - 1;
    T* lastObj = generation[last];
    generation[index] = lastObj;
    lastObj->GetTrackingState()->Set(state->Generation(), index);
    generation.RemoveElementAt(last);
    state->MarkUntracked();
  }

  // aObj must be tracked. In the newest generation it keeps its place;
  // otherwise it moves there (failing like TrackObject, and then left
  // untracked).
  nsresult RefreshObject(T* aObj) {
    if (aObj->GetTrackingState()->Generation() == newestGeneration) return NS_OK;
    UntrackObject(aObj);
    return TrackObject(aObj);
  }

  bool HasNoObjects() const {
    for (PRUint32 g = 0; g < K; ++g) {
      if (!generations[g].IsEmpty()) return false;
    }
    return true;
  }

  // Notifies every object of the oldest generation, which then becomes
  // the newest. Does nothing when called from inside NotifyExpired.
  void ReapOldestGeneration() {
    if (reaping) return;
    reaping = true;
    PRUint32 reap = newestGeneration > 0 ? newestGeneration - 1 : K - 1;
    nsTArray<T*>& generation = generations[reap];
    // Walk from the end, clamping to the current length before each step:
    // NotifyExpired may untrack objects of this generation.
    PRUint32 i = generation.Length();
    for (;;) {
      if (i > generation.Length()) i = generation.Length();
      if (i == 0) break;
      --i;
      NotifyExpired(generation[i]);
    }
    generation.Compact();
    reaping = false;
    newestGeneration = reap;
  }

  static void TimerCallback(nsITimer*, void* aClosure) {
    auto* tracker = static_cast<nsExpirationTracker*>(aClosure);
    tracker->ReapOldestGeneration();
    if (tracker->HasNoObjects() && tracker->timer) {
      tracker->timer->Cancel();
      tracker->timer = nullptr;
    }
  }

 protected:
  // Called for each object of the generation being reaped.
  virtual void NotifyExpired(T* aObj) = 0;

  // Read access for users and tests.
  PRUint32 NewestGeneration() const { return newestGeneration; }
  const nsTArray<T*>& Generation(PRUint32 aGeneration) const { return generations[aGeneration]; }
  nsITimer* Timer() const { return timer; }

 private:
  nsresult StartTimerIfNeeded() {
    if (timer || timerPeriod == 0) return NS_OK;
    nsresult rv;
    timer = do_CreateInstance(NS_TIMER_CONTRACTID, &rv);
    if (!timer) return NS_FAILED(rv) ? rv : NS_ERROR_FAILURE;
    // A timer that cannot be armed leaves objects unexpired; that is
    // preferable to refusing to track them.
    timer->InitWithFuncCallback(TimerCallback, this, timerPeriod, nsITimer::TYPE_REPEATING_SLACK);
    return NS_OK;
  }

  nsTArray<T*> generations[K];
  nsCOMPtr<nsITimer> timer;
  PRUint32 timerPeriod;
  PRUint32 newestGeneration = 0;
  bool reaping = false;
};

#endif  // nsExpirationTracker_h__
