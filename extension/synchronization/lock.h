// A recursive mutex and its scoped holder, for state that one thread may
// re-enter while holding it.
#ifndef EXTENSION_SYNCHRONIZATION_LOCK_H_
#define EXTENSION_SYNCHRONIZATION_LOCK_H_

#include <mutex>

#include "zorvane_export.h"

namespace nbase {

class ZORVANE_EXPORT NLock {
 public:
  NLock() = default;
  NLock(const NLock&) = delete;
  NLock& operator=(const NLock&) = delete;

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  [[nodiscard]] bool Try() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class ZORVANE_EXPORT NAutoLock {
 public:
  explicit NAutoLock(NLock* lock) : lock_(lock) { lock_->Lock(); }
  ~NAutoLock() { lock_->Unlock(); }
  NAutoLock(const NAutoLock&) = delete;
  NAutoLock& operator=(const NAutoLock&) = delete;

 private:
  NLock* lock_;
};

}  // namespace nbase

#endif  // EXTENSION_SYNCHRONIZATION_LOCK_H_
