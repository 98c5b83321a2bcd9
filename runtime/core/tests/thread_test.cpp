// Event queues: dispatch from other threads, processing, runtime-made
// threads.

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "nsCOMPtr.h"
#include "nsOrvex.h"
#include "nsThreadUtils.h"

namespace {

// Threads of this process that the kernel still lists: a detached thread
// is gone from /proc/self/task only once it has wholly ended. The first
// thread a program starts makes ThreadSanitizer start a helper thread of
// its own, which stays: one thread is started and joined before the first
// count, so that the helper is in every count.
int LiveThreadCount() {
  static const bool sHelpersStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)sHelpersStarted;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// Waits up to five seconds for the process to be back at `count` threads.
bool WaitForThreadCount(int count) {
  for (int i = 0; i < 5000 && LiveThreadCount() > count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return LiveThreadCount() == count;
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK); }
  void TearDown() override { EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK); }
};

TEST_F(ThreadTest, EventsFromOtherThreadsRunOnTheTargetInOrder) {
  nsCOMPtr<nsIThread> main;
  ASSERT_EQ(NS_GetMainThread(getter_AddRefs(main)), NS_OK);
  const std::thread::id mainId = std::this_thread::get_id();

  std::vector<int> order;
  std::atomic<int> wrongThread{0};
  std::thread sender([&]() {
    for (int i = 0; i < 50; ++i) {
      nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([i, mainId, &order, &wrongThread]() {
        if (std::this_thread::get_id() != mainId) ++wrongThread;
        order.push_back(i);
      });
      EXPECT_EQ(main->Dispatch(event, nsIEventTarget::DISPATCH_NORMAL), NS_OK);
    }
  });
  sender.join();
  EXPECT_TRUE(order.empty()) << "events run only inside event processing";
  EXPECT_TRUE(NS_HasPendingEvents(nullptr));
  EXPECT_EQ(NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT), NS_OK);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(wrongThread.load(), 0);
  EXPECT_FALSE(NS_HasPendingEvents(nullptr));
}

TEST_F(ThreadTest, EventsQueuedWhileProcessingAlsoRun) {
  int depth = 0;
  std::function<void()> chain;
  chain = [&]() {
    if (++depth < 5) {
      nsCOMPtr<nsIRunnable> next = NS_NewRunnableFunction(chain);
      NS_DispatchToCurrentThread(next);
    }
  };
  nsCOMPtr<nsIRunnable> first = NS_NewRunnableFunction(chain);
  ASSERT_EQ(NS_DispatchToCurrentThread(first), NS_OK);
  EXPECT_EQ(NS_ProcessPendingEvents(nullptr), NS_OK);
  EXPECT_EQ(depth, 5);
}

TEST_F(ThreadTest, ProcessingAnotherThreadsQueueIsRefused) {
  nsCOMPtr<nsIThread> worker;
  ASSERT_EQ(NS_NewThread(getter_AddRefs(worker)), NS_OK);
  EXPECT_EQ(NS_ProcessPendingEvents(worker, PR_INTERVAL_NO_TIMEOUT), NS_ERROR_UNEXPECTED);
  PRBool ran = PR_TRUE;
  EXPECT_EQ(worker->ProcessNextEvent(PR_FALSE, &ran), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(worker->Shutdown(), NS_OK);

  nsCOMPtr<nsIThread> current;
  ASSERT_EQ(NS_GetCurrentThread(getter_AddRefs(current)), NS_OK);
  EXPECT_EQ(NS_ProcessPendingEvents(current, PR_INTERVAL_NO_TIMEOUT), NS_OK);
  EXPECT_EQ(current->Shutdown(), NS_ERROR_UNEXPECTED) << "not a runtime-made thread";
}

TEST_F(ThreadTest, NewThreadRunsItsEventsOnItselfUntilShutdown) {
  nsCOMPtr<nsIThread> worker;
  std::atomic<int> runs{0};
  std::thread::id workerId;
  nsCOMPtr<nsIRunnable> initial = NS_NewRunnableFunction([&]() { workerId = std::this_thread::get_id(); });
  ASSERT_EQ(NS_NewThread(getter_AddRefs(worker), initial), NS_OK);

  for (int i = 0; i < 10; ++i) {
    nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([&]() {
      PRBool on = PR_FALSE;
      worker->IsOnCurrentThread(&on);
      if (on) ++runs;
    });
    ASSERT_EQ(worker->Dispatch(event, nsIEventTarget::DISPATCH_NORMAL), NS_OK);
  }
  // A synchronous dispatch returns after its event ran, so everything
  // queued before it has run too.
  nsCOMPtr<nsIRunnable> last = NS_NewRunnableFunction([&]() { ++runs; });
  ASSERT_EQ(worker->Dispatch(last, nsIEventTarget::DISPATCH_SYNC), NS_OK);
  EXPECT_EQ(runs.load(), 11);
  EXPECT_NE(workerId, std::this_thread::get_id());

  EXPECT_EQ(worker->Shutdown(), NS_OK);
  nsCOMPtr<nsIRunnable> late = NS_NewRunnableFunction([]() {});
  EXPECT_EQ(worker->Dispatch(late, nsIEventTarget::DISPATCH_NORMAL), NS_ERROR_UNEXPECTED);
}

TEST_F(ThreadTest, AThreadMayWaitOnItsShutterWhileWindingDown) {
  nsCOMPtr<nsIThread> worker;
  ASSERT_EQ(NS_NewThread(getter_AddRefs(worker)), NS_OK);
  nsCOMPtr<nsIThread> main;
  ASSERT_EQ(NS_GetMainThread(getter_AddRefs(main)), NS_OK);
  bool ranOnMain = false;
  nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([&]() {
    nsCOMPtr<nsIRunnable> back = NS_NewRunnableFunction([&]() { ranOnMain = NS_IsMainThread(); });
    main->Dispatch(back, nsIEventTarget::DISPATCH_SYNC);
  });
  ASSERT_EQ(worker->Dispatch(event, nsIEventTarget::DISPATCH_NORMAL), NS_OK);
  EXPECT_EQ(worker->Shutdown(), NS_OK);
  EXPECT_TRUE(ranOnMain);
}

TEST_F(ThreadTest, AnEventWaitingForMoreEventsEndsWhenItsThreadShutsDown) {
  // The initial event keeps the thread busy by waiting for events itself;
  // once shutdown is requested no event can come, so the wait must end.
  std::atomic<int> processed{0};
  nsCOMPtr<nsIRunnable> loop = NS_NewRunnableFunction([&processed]() {
    while (NS_ProcessNextEvent(nullptr, PR_TRUE)) ++processed;
  });
  nsCOMPtr<nsIThread> worker;
  ASSERT_EQ(NS_NewThread(getter_AddRefs(worker), loop), NS_OK);
  nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([]() {});
  ASSERT_EQ(worker->Dispatch(event, nsIEventTarget::DISPATCH_SYNC), NS_OK);

  std::atomic<bool> shutDown{false};
  std::thread shutter([&]() {
    EXPECT_EQ(worker->Shutdown(), NS_OK);
    shutDown.store(true, std::memory_order_release);
  });
  for (int i = 0; i < 500 && !shutDown.load(std::memory_order_acquire); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!shutDown.load(std::memory_order_acquire)) {
    shutter.detach();
    FAIL() << "Shutdown never returned";
  }
  shutter.join();
  EXPECT_GE(processed.load(), 1);
}

TEST_F(ThreadTest, ATimeLimitStopsProcessingAndTheRestWaits) {
  int ran = 0;
  for (int i = 0; i < 100; ++i) {
    nsCOMPtr<nsIRunnable> slow = NS_NewRunnableFunction([&ran]() {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++ran;
    });
    ASSERT_EQ(NS_DispatchToCurrentThread(slow), NS_OK);
  }
  EXPECT_EQ(NS_ProcessPendingEvents(nullptr, PR_MillisecondsToInterval(10)), NS_OK);
  EXPECT_GE(ran, 1);
  EXPECT_LT(ran, 100);
  EXPECT_EQ(NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT), NS_OK);
  EXPECT_EQ(ran, 100);
}

TEST_F(ThreadTest, DispatchRefusesBadArguments) {
  nsCOMPtr<nsIThread> current;
  ASSERT_EQ(NS_GetCurrentThread(getter_AddRefs(current)), NS_OK);
  EXPECT_EQ(current->Dispatch(nullptr, nsIEventTarget::DISPATCH_NORMAL), NS_ERROR_INVALID_ARG);
  nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([]() {});
  EXPECT_EQ(current->Dispatch(event, 7), NS_ERROR_INVALID_ARG);
}

TEST_F(ThreadTest, TheStopEndsThreadsNobodyShutDown) {
  nsCOMPtr<nsIThread> worker;
  ASSERT_EQ(NS_NewThread(getter_AddRefs(worker)), NS_OK);
  worker = nullptr;  // dropped without Shutdown; the stop must still end it
}

TEST(ThreadWithoutRuntime, TheRuntimeMayBeStoppedFromAThreadItMade) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  std::atomic<bool> stopped{false};
  nsresult stopResult = NS_ERROR_FAILURE;
  nsCOMPtr<nsIRunnable> stop = NS_NewRunnableFunction([&]() {
    stopResult = NS_ShutdownORVEX(nullptr);
    stopped.store(true, std::memory_order_release);
  });
  nsCOMPtr<nsIThread> worker;
  ASSERT_EQ(NS_NewThread(getter_AddRefs(worker), stop), NS_OK);
  // The stop cannot shut down the thread it runs on: it must leave that
  // one to end with its queue instead of waiting on it for ever.
  for (int i = 0; i < 500 && !stopped.load(std::memory_order_acquire); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(stopped.load(std::memory_order_acquire)) << "the stop never returned";
  EXPECT_EQ(stopResult, NS_OK);
  EXPECT_EQ(worker->Shutdown(), NS_OK);  // joins the thread, whose queue has ended
}

TEST(ThreadWithoutRuntime, ASynchronousEventDroppedUnrunIsAFailure) {
  // The target thread ends with the event still queued: the waiting
  // dispatcher must learn that it never ran.
  nsCOMPtr<nsIThread> queue;
  std::atomic<bool> haveQueue{false};
  std::thread target([&]() {
    ASSERT_EQ(NS_GetCurrentThread(getter_AddRefs(queue)), NS_OK);
    haveQueue.store(true, std::memory_order_release);
    while (!NS_HasPendingEvents(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!haveQueue.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool ran = false;
  nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([&ran]() { ran = true; });
  EXPECT_EQ(queue->Dispatch(event, nsIEventTarget::DISPATCH_SYNC), NS_ERROR_UNEXPECTED);
  target.join();
  EXPECT_FALSE(ran);
}

TEST(ThreadWithoutRuntime, AThreadThatNobodyHoldsMayStopTheRuntime) {
  // Only the thread itself keeps its queue object alive; the stop it calls
  // drops the runtime's references, and the thread must still wind down
  // on a live object (AddressSanitizer checks this).
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  struct Flag {
    std::atomic<bool> set{false};
  };
  struct SetOnDestruction {
    explicit SetOnDestruction(std::shared_ptr<Flag> aFlag) : flag(std::move(aFlag)) {}
    SetOnDestruction(const SetOnDestruction&) = delete;
    SetOnDestruction& operator=(const SetOnDestruction&) = delete;
    ~SetOnDestruction() { flag->set.store(true, std::memory_order_release); }
    std::shared_ptr<Flag> flag;
  };
  const int threadsBefore = LiveThreadCount();
  auto stopped = std::make_shared<Flag>();
  auto released = std::make_shared<Flag>();
  auto marker = std::make_shared<SetOnDestruction>(released);
  {
    nsCOMPtr<nsIRunnable> stop = NS_NewRunnableFunction([stopped, marker]() {
      EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
      stopped->set.store(true, std::memory_order_release);
    });
    marker = nullptr;  // the event holds the last one: set once the thread let go of it
    nsCOMPtr<nsIThread> worker;
    ASSERT_EQ(NS_NewThread(getter_AddRefs(worker), stop), NS_OK);
  }
  for (int i = 0; i < 500 && !released->set.load(std::memory_order_acquire); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(stopped->set.load(std::memory_order_acquire));
  EXPECT_TRUE(released->set.load(std::memory_order_acquire)) << "the thread never ended";
  // The event goes before the thread lets go of its own queue object: wait
  // until the thread is gone, so that the leak check at exit does not race
  // its last steps.
  EXPECT_TRUE(WaitForThreadCount(threadsBefore)) << "the thread is still running";
}

TEST(ThreadWithoutRuntime, AThreadWhoseFirstEventStopsTheRuntimeIsNotKeptAlive) {
  // The stop may run before NS_NewThread has returned; the runtime must not
  // keep a reference to the thread past it. Repeated, because the two race.
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
    const int threadsBefore = LiveThreadCount();
    nsCOMPtr<nsIRunnable> stop = NS_NewRunnableFunction([]() { NS_ShutdownORVEX(nullptr); });
    nsCOMPtr<nsIThread> worker;
    ASSERT_EQ(NS_NewThread(getter_AddRefs(worker), stop), NS_OK);
    stop = nullptr;
    ASSERT_TRUE(WaitForThreadCount(threadsBefore)) << "the thread is still running";
    const nsrefcnt held = worker->AddRef();
    worker->Release();
    ASSERT_EQ(held, 2u) << "round " << round << ": someone besides this test holds the thread";
  }
}

TEST(ThreadWithoutRuntime, AnEventOfTheMainThreadMayStopTheRuntime) {
  // The stop retires and drops the queue that is running the event; the
  // processing must still end on a live queue (AddressSanitizer checks).
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsresult stopResult = NS_ERROR_FAILURE;
  nsCOMPtr<nsIRunnable> stop =
      NS_NewRunnableFunction([&stopResult]() { stopResult = NS_ShutdownORVEX(nullptr); });
  ASSERT_EQ(NS_DispatchToCurrentThread(stop), NS_OK);
  stop = nullptr;
  EXPECT_EQ(NS_ProcessPendingEvents(nullptr, PR_INTERVAL_NO_TIMEOUT), NS_OK);
  EXPECT_EQ(stopResult, NS_OK);
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_ERROR_NOT_INITIALIZED);
}

TEST(ThreadWithoutRuntime, AThreadsQueueEndsWithTheThread) {
  // A queue adopted by a short-lived thread, with an event left in it,
  // is released when the thread ends (LeakSanitizer checks this).
  nsCOMPtr<nsIThread> queue;
  std::thread t([&queue]() {
    ASSERT_EQ(NS_GetCurrentThread(getter_AddRefs(queue)), NS_OK);
    nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([]() {});
    ASSERT_EQ(NS_DispatchToCurrentThread(event), NS_OK);
  });
  t.join();
  nsCOMPtr<nsIRunnable> late = NS_NewRunnableFunction([]() {});
  EXPECT_EQ(queue->Dispatch(late, nsIEventTarget::DISPATCH_NORMAL), NS_ERROR_UNEXPECTED);
}

}  // namespace
