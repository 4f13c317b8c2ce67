// A plain, non-recursive mutex and its scoped holders.
#ifndef BASE_SYNCHRONIZATION_LOCK_H_
#define BASE_SYNCHRONIZATION_LOCK_H_

#include <pthread.h>

#include "zorvane_export.h"

namespace base {

// Spins briefly before sleeping: the locks of the task machinery are held
// for a few instructions, and sleeping on each contended one costs system calls.
class ZORVANE_EXPORT Lock {
 public:
  Lock() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~Lock() { pthread_mutex_destroy(&mutex_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire() { pthread_mutex_lock(&mutex_); }
  void Release() { pthread_mutex_unlock(&mutex_); }
  // Takes the lock only when it is free; true when taken.
  [[nodiscard]] bool Try() { return pthread_mutex_trylock(&mutex_) == 0; }
  // Kept so that code can state its locking assumptions; checks nothing.
  void AssertAcquired() const {}

  // For std::lock_guard and std::unique_lock.
  void lock() { Acquire(); }
  void unlock() { Release(); }

 private:
  pthread_mutex_t mutex_;
};

// Holds a lock for the life of the scope.
class ZORVANE_EXPORT AutoLock {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~AutoLock() { lock_.Release(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lock& lock_;
};

// Releases a held lock for the life of the scope, e.g. around a callback.
class ZORVANE_EXPORT AutoUnlock {
 public:
  explicit AutoUnlock(Lock& lock) : lock_(lock) { lock_.Release(); }
  ~AutoUnlock() { lock_.Acquire(); }
  AutoUnlock(const AutoUnlock&) = delete;
  AutoUnlock& operator=(const AutoUnlock&) = delete;

 private:
  Lock& lock_;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_LOCK_H_
