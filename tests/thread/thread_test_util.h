// Helpers shared by the thread suites.
#ifndef TESTS_THREAD_THREAD_TEST_UTIL_H_
#define TESTS_THREAD_THREAD_TEST_UTIL_H_

#include <memory>

#include "base/single_thread_task_runner.h"
#include "base/synchronization/waitable_event.h"
#include "extension/thread/framework_thread.h"
#include "support/scoped_tick_clock.h"

namespace thread_test {

// Blocks until every task posted to runner so far has run.
inline void Flush(const scoped_refptr<base::SingleThreadTaskRunner>& runner) {
  base::WaitableEvent done(false, false);
  if (runner->PostTask(FROM_HERE, [&done] { done.Signal(); })) done.Wait();
}

// Blocks until every delayed task due by the clock's now has run: a delayed
// marker due just after them runs after them.
inline void RunDueTasks(const scoped_refptr<base::SingleThreadTaskRunner>& runner,
                        testing_support::ScopedTickClock* clock) {
  base::WaitableEvent done(false, false);
  if (!runner->PostDelayedTask(FROM_HERE, [&done] { done.Signal(); },
                               base::TimeDelta::FromMicroseconds(1)))
    return;
  clock->Advance(base::TimeDelta::FromMicroseconds(1));
  runner->PostTask(FROM_HERE, [] {});  // wakes the loop to see the new time
  done.Wait();
}

// A started thread registered under id, stopped and destroyed with the object.
inline std::unique_ptr<nbase::FrameworkThread> StartNumberedThread(int64_t id, const char* name) {
  std::unique_ptr<nbase::FrameworkThread> thread(base::extension::CreateFrameworkThread(id, name));
  if (!thread->Start()) return nullptr;
  thread->WaitUntilThreadStarted();
  return thread;
}

}  // namespace thread_test

#endif  // TESTS_THREAD_THREAD_TEST_UTIL_H_
