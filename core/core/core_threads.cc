/*
 * Starts and stops two separate lists of threads, keeping a copy of each list from its start until
 * its stop. The lock covers only the lists: starting, waiting and stopping all run outside it, so
 * a slow thread does not hold up other callers.
 */
#include "core/core/core_threads.h"

#include <utility>

#include "extension/thread/framework_thread.h"

namespace base {
namespace core {
namespace {

void StopThreads(CoreThreadList threads) {
  for (auto& thread : threads) {
    if (thread)
      thread->Stop();
  }
}

}  // namespace

int CoreThreads::StartGlobal(const CoreThreadList& threads) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    global_ = threads;
  }
  int failed = 0;
  for (const auto& thread : threads) {
    // A thread that fails to start is counted but stays in the kept list.
    if (thread->Start())
      thread->WaitUntilThreadStarted();
    else
      ++failed;
  }
  return failed;
}

int CoreThreads::StartPostLogin(const CoreThreadList& threads) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    post_login_ = threads;
  }
  int failed = 0;
  for (const auto& thread : threads) {
    if (!thread->Start())
      ++failed;
  }
  return failed;
}

void CoreThreads::StopGlobal() {
  CoreThreadList threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The swap empties the kept list, so a second stop finds nothing to do.
    threads.swap(global_);
  }
  StopThreads(std::move(threads));
}

void CoreThreads::StopPostLogin() {
  CoreThreadList threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    threads.swap(post_login_);
  }
  StopThreads(std::move(threads));
}

}  // namespace core
}  // namespace base
