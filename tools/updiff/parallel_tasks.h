#ifndef tools_updiff_parallel_tasks_h__
#define tools_updiff_parallel_tasks_h__

// Runs independent tasks on a few threads. Each task writes only its own
// part of the result, so what comes out does not depend on which thread ran
// which task.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "thread_annotations/mutex.h"

// Calls task(i) once for every i in [0, count), on up to `threads` threads
// (this one among them), which take the next index from a shared counter.
// When the system gives fewer threads, this one does the rest.
template <typename Task>
void ParallelTasks(int threads, int64_t count, const Task& task) {
  std::atomic<int64_t> next{0};
  auto work = [&] {
    for (int64_t i; (i = next.fetch_add(1)) < count;) task(i);
  };
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < threads && t < count; ++t) helpers.emplace_back(work);
  } catch (const std::exception&) {
    // No more threads to be had: those started and this one share the tasks.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

// A fixed set of threads for a computation of many parallel steps: the
// helpers start once and wait between steps, so no step starts threads of
// its own. Run() is called from one thread at a time, which works on each
// step too. Not copyable.
class TaskPool {
 public:
  // Up to `threads` threads in all (this one among them); fewer when the
  // system gives fewer.
  explicit TaskPool(int threads) {
    try {
      for (int t = 1; t < threads; ++t) mHelpers.emplace_back([this] { Serve(); });
    } catch (const std::exception&) {
      // Those started and this one share the work.
    }
  }
  ~TaskPool() {
    {
      orvex::MutexLock lock(mMutex);
      mStop = true;
    }
    mWake.notify_all();
    for (std::thread& helper : mHelpers) helper.join();
  }
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  int Threads() const { return static_cast<int>(mHelpers.size()) + 1; }

  // Calls task(i) once for every i in [0, count), on all the pool's threads,
  // and returns when every call has returned.
  void Run(int64_t count, const std::function<void(int64_t)>& task) EXCLUDES(mMutex) {
    if (mHelpers.empty() || count <= 1) {
      for (int64_t i = 0; i < count; ++i) task(i);
      return;
    }
    {
      orvex::MutexLock lock(mMutex);
      mTask = &task;
      mCount = count;
      mNext.store(0);
      mBusy = static_cast<int>(mHelpers.size());
      mStep++;
    }
    mWake.notify_all();
    Work(task, count);
    orvex::MutexLock lock(mMutex);
    while (mBusy != 0) lock.Wait(mDone);
    mTask = nullptr;
  }

 private:
  void Work(const std::function<void(int64_t)>& task, int64_t count) {
    for (int64_t i; (i = mNext.fetch_add(1)) < count;) task(i);
  }

  void Serve() EXCLUDES(mMutex) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int64_t)>* task;
      int64_t count;
      {
        orvex::MutexLock lock(mMutex);
        while (!mStop && mStep == seen) lock.Wait(mWake);
        if (mStop) return;
        seen = mStep;
        task = mTask;
        count = mCount;
      }
      Work(*task, count);
      {
        orvex::MutexLock lock(mMutex);
        mBusy--;
      }
      mDone.notify_one();
    }
  }

  orvex::Mutex mMutex;
  std::condition_variable mWake;
  std::condition_variable mDone;
  const std::function<void(int64_t)>* mTask GUARDED_BY(mMutex) = nullptr;
  int64_t mCount GUARDED_BY(mMutex) = 0;
  std::atomic<int64_t> mNext{0};
  int mBusy GUARDED_BY(mMutex) = 0;
  uint64_t mStep GUARDED_BY(mMutex) = 0;
  bool mStop GUARDED_BY(mMutex) = false;
  std::vector<std::thread> mHelpers;
};

#endif  // tools_updiff_parallel_tasks_h__
