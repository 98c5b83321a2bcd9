#ifndef TOOLS_UPDIFF_PARALLEL_TASKS_H
#define TOOLS_UPDIFF_PARALLEL_TASKS_H

// Runs independent tasks on a few threads. Each task writes only its own
// part of the result, so what comes out does not depend on which thread ran
// which task.

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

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

#endif  // TOOLS_UPDIFF_PARALLEL_TASKS_H
