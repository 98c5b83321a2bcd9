#ifndef expiration_tracker_test_support_h__
#define expiration_tracker_test_support_h__

// A tracker over a small object type, with its state opened up for tests
// and NotifyExpired delegating to a per-test hook.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

// nsTrackingState.h first: it stands alone, without the tracker.
#include "nsTrackingState.h"
#include "expiration/nsExpirationTracker.h"
#include "nsOrvex.h"

struct Item {
  nsTrackingState* GetTrackingState() { return &state; }
  nsTrackingState state;
  int id = 0;
};

template <PRUint32 K>
class TestTracker final : public nsExpirationTracker<Item, K> {
 public:
  using Base = nsExpirationTracker<Item, K>;
  explicit TestTracker(PRUint32 aPeriod) : Base(aPeriod) {}

  using Base::Generation;
  using Base::NewestGeneration;
  using Base::ReapOldestGeneration;
  using Base::Timer;

  // One tick, as the timer would deliver it.
  void Tick() { Base::TimerCallback(Timer(), this); }

  std::function<void(Item*)> onExpired;
  std::vector<Item*> expired;

 protected:
  void NotifyExpired(Item* aItem) override {
    expired.push_back(aItem);
    if (onExpired) onExpired(aItem);
  }
};

// Starts and stops the runtime around each test.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(NS_SUCCEEDED(NS_InitORVEX2(nullptr, nullptr, nullptr))); }
  void TearDown() override { NS_ShutdownORVEX(nullptr); }
};

#endif  // expiration_tracker_test_support_h__
