// One-shot and repeating timers that post their task to a thread's runner.
#ifndef BASE_TIMER_TIMER_H_
#define BASE_TIMER_TIMER_H_

#include <memory>

#include "base/callback.h"
#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {

// Started, stopped and destroyed on one thread; the task runs on the runner
// chosen at Start (the calling thread's, unless SetTaskRunner gave another).
// Stop and destruction are safe even while that runner's thread is about to
// run the task: a run that was pending then never happens.
class ZORVANE_EXPORT Timer {
 public:
  // retain_user_task: Stop keeps the task so that Reset can start it again.
  Timer(bool retain_user_task, bool is_repeating);
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Runs user_task after delay (every delay for a repeating timer, first after
  // one delay). Starting a running timer restarts it with the new task and
  // delay. Without any runner to post to, the timer stays stopped.
  void Start(const tracked_objects::Location& posted_from, TimeDelta delay, Closure user_task);
  template <class Receiver>
  void Start(const tracked_objects::Location& posted_from, TimeDelta delay, Receiver* receiver,
             void (Receiver::*method)()) {
    Start(posted_from, delay, [receiver, method] { (receiver->*method)(); });
  }
  void Stop();
  // Starts again with the last task and delay, counting the delay from now.
  void Reset();

  bool IsRunning() const;
  TimeDelta GetCurrentDelay() const;
  // Used by later starts in place of the calling thread's runner.
  void SetTaskRunner(scoped_refptr<SingleThreadTaskRunner> task_runner);
  bool has_task_runner() const { return static_cast<bool>(task_runner_); }

 private:
  struct Core;
  static void Fire(const std::shared_ptr<Core>& core, uint64_t generation);
  static void Post(const std::shared_ptr<Core>& core, uint64_t generation);

  const std::shared_ptr<Core> core_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
};

class ZORVANE_EXPORT OneShotTimer : public Timer {
 public:
  OneShotTimer() : Timer(false, false) {}
};

class ZORVANE_EXPORT RepeatingTimer : public Timer {
 public:
  RepeatingTimer() : Timer(true, true) {}
};

}  // namespace base

#endif  // BASE_TIMER_TIMER_H_
