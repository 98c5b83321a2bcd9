#ifndef SYNC_ANNOTATED_MUTEX_H
#define SYNC_ANNOTATED_MUTEX_H

// A mutex and its scoped lock with lock annotations, so that clang's
// -Wthread-safety checks which lock guards which member (GUARDED_BY) and
// which functions expect it held (REQUIRES). std::mutex carries no
// annotations, so the runtime's code and the updater's threads use these
// instead. Other compilers see plain types. A header of its own (target
// annotated_mutex), shared by every part of the project.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define ORVEX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORVEX_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) ORVEX_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY ORVEX_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ORVEX_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ORVEX_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) ORVEX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) ORVEX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ORVEX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) ORVEX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ORVEX_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) ORVEX_THREAD_ANNOTATION(lock_returned(x))

namespace orvex {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mNative.lock(); }
  void Unlock() RELEASE() { mNative.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mNative;
};

// Holds aMutex from construction to destruction. Unlock and Lock let go
// of it for a while inside the scope; it must be held again at the end.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& aMutex) ACQUIRE(aMutex) : mMutex(aMutex) { mMutex.Lock(); }
  ~MutexLock() RELEASE() { mMutex.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() { mMutex.Unlock(); }
  void Lock() ACQUIRE() { mMutex.Lock(); }

  // Waits for aCondition; the mutex is released while waiting and held
  // again on return (spurious wake-ups included, as with std).
  void Wait(std::condition_variable& aCondition) {
    std::unique_lock<std::mutex> native(mMutex.mNative, std::adopt_lock);
    aCondition.wait(native);
    native.release();
  }
  template <class Clock, class Duration>
  std::cv_status WaitUntil(std::condition_variable& aCondition,
                           const std::chrono::time_point<Clock, Duration>& aTime) {
    std::unique_lock<std::mutex> native(mMutex.mNative, std::adopt_lock);
    std::cv_status status = aCondition.wait_until(native, aTime);
    native.release();
    return status;
  }
  template <class Rep, class Period>
  std::cv_status WaitFor(std::condition_variable& aCondition,
                         const std::chrono::duration<Rep, Period>& aTime) {
    return WaitUntil(aCondition, std::chrono::steady_clock::now() + aTime);
  }

 private:
  Mutex& mMutex;
};

}  // namespace orvex

#endif  // SYNC_ANNOTATED_MUTEX_H
