#ifndef CORE_CORE_CORE_THREADS_H_
#define CORE_CORE_CORE_THREADS_H_

#include <mutex>

#include "core/core/yub_core.h"

namespace base {
namespace core {

// The numbered threads an SDK registers on its core: the global ones, which
// live from start-up to the clean-up, and the per-login ones, which a logout
// stops and starts afresh. Any thread.
class CoreThreads {
 public:
  CoreThreads() = default;
  CoreThreads(const CoreThreads&) = delete;
  CoreThreads& operator=(const CoreThreads&) = delete;

  // Keeps `threads` as the global ones and starts them, each started before
  // the next; answers how many did not start.
  int StartGlobal(const CoreThreadList& threads);
  // Keeps `threads` as the per-login ones and starts them without waiting;
  // answers how many did not start.
  int StartPostLogin(const CoreThreadList& threads);
  // Each stops its threads (after the last task they were given) and forgets
  // them.
  void StopGlobal();
  void StopPostLogin();

 private:
  std::mutex lock_;
  CoreThreadList global_;
  CoreThreadList post_login_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CORE_THREADS_H_
