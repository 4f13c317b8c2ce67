// Timers that take a std::function and fall back to the global timer thread
// when started on a thread without a message loop.
#ifndef EXTENSION_TIMER_TIMER_H_
#define EXTENSION_TIMER_TIMER_H_

#include <functional>
#include <type_traits>

#include "base/threading/thread_task_runner_handle.h"
#include "base/timer/timer.h"
#include "extension/callback/weak_callback.h"
#include "extension/thread/thread_manager.h"
#include "zorvane_export.h"

namespace nbase {

// Started, stopped and destroyed on one thread; the task runs on the runner
// chosen at the first start: the calling thread's, else the global timer
// thread's (kept for later starts).
template <class KitTimer>
class ZORVANE_EXPORT FrameworkTimer : public KitTimer {
 public:
  using KitTimer::Start;

  void Start(base::TimeDelta delay, const std::function<void()>& task) {
    if (!this->has_task_runner() && !base::ThreadTaskRunnerHandle::IsSet())
      this->SetTaskRunner(ThreadManager::GlobalTimerTaskRunner());
    KitTimer::Start(FROM_HERE_WITH_EXPLICIT_FUNCTION("Start"), delay, task);
  }

  // Start(period, owner, &Owner::Method) or Start(period, owner, callable):
  // the task is guarded by the owner's weak flag when the owner derives from
  // SupportWeakCallback, so a tick after the owner died does nothing.
  template <class Owner, class Task>
  void Start(base::TimeDelta delay, Owner* owner, Task task) {
    std::function<void()> call;
    if constexpr (std::is_member_function_pointer_v<Task>)
      call = [owner, task] { (owner->*task)(); };
    else
      call = std::move(task);
    if constexpr (std::is_base_of_v<SupportWeakCallback, std::remove_cv_t<Owner>>)
      Start(delay, std::function<void()>(owner->ToWeakCallback(call)));
    else
      Start(delay, call);
  }
};

class OneShotTimer : public FrameworkTimer<base::OneShotTimer> {};
class RepeatingTimer : public FrameworkTimer<base::RepeatingTimer> {};

}  // namespace nbase

#endif  // EXTENSION_TIMER_TIMER_H_
