#include "base/timer/timer.h"

#include <mutex>
#include <utility>

#include "base/threading/thread_task_runner_handle.h"

namespace base {

// Shared by the timer and its pending run, so that a run arriving after the
// timer was stopped, restarted or destroyed can tell it is stale. A timer has
// at most one run posted: a restart whose run time is not earlier than the
// posted run's leaves that run in place, and the run, finding itself early,
// posts itself again for the rest. A timer restarted for every message (a
// link's idle check at each send) would otherwise leave one stale task per
// restart in its thread's delayed queue until the delay ran out.
struct Timer::Core {
  Core(bool retain, bool repeating) : retain_user_task(retain), is_repeating(repeating) {}

  const bool retain_user_task;
  const bool is_repeating;
  std::mutex mutex;
  bool running = false;
  Closure user_task;
  TimeDelta delay;
  tracked_objects::Location posted_from;
  scoped_refptr<SingleThreadTaskRunner> runner;
  TimeTicks desired_run_time;  // when the user task is due
  // The one live posted run (0: none), when it comes and on which runner; an
  // older run finds another number here and does nothing.
  uint64_t posted_run = 0;
  uint64_t last_run_number = 0;
  TimeTicks posted_run_time;
  scoped_refptr<SingleThreadTaskRunner> posted_runner;
};

Timer::Timer(bool retain_user_task, bool is_repeating)
    : core_(std::make_shared<Core>(retain_user_task, is_repeating)) {}

Timer::~Timer() {
  Stop();
  // The posted run holds the core until it comes; the task can never run.
  std::lock_guard<std::mutex> hold(core_->mutex);
  core_->user_task = nullptr;
}

void Timer::Start(const tracked_objects::Location& posted_from, TimeDelta delay, Closure user_task) {
  scoped_refptr<SingleThreadTaskRunner> runner =
      task_runner_ ? task_runner_ : ThreadTaskRunnerHandle::Get();
  {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->user_task = std::move(user_task);
    core_->delay = delay;
    core_->posted_from = posted_from;
    core_->runner = std::move(runner);
    core_->running = static_cast<bool>(core_->runner) && static_cast<bool>(core_->user_task);
    if (!core_->running) return;
    core_->desired_run_time = TimeTicks::Now() + delay;
    if (core_->posted_run != 0 && core_->posted_runner == core_->runner &&
        core_->posted_run_time <= core_->desired_run_time)
      return;
  }
  Post(core_, 0);
}

void Timer::Post(const std::shared_ptr<Core>& core, uint64_t) {
  scoped_refptr<SingleThreadTaskRunner> runner;
  TimeDelta delay;
  tracked_objects::Location from;
  uint64_t run = 0;
  {
    std::lock_guard<std::mutex> hold(core->mutex);
    if (!core->running) return;
    runner = core->runner;
    const TimeTicks now = TimeTicks::Now();
    delay = core->desired_run_time > now ? core->desired_run_time - now : TimeDelta();
    from = core->posted_from;
    run = core->posted_run = ++core->last_run_number;
    core->posted_run_time = core->desired_run_time;
    core->posted_runner = runner;
  }
  const bool posted = runner->PostDelayedTask(from, [core, run] { Fire(core, run); }, delay);
  if (!posted) {
    // The runner's thread is gone: nothing will ever run, so say so.
    std::lock_guard<std::mutex> hold(core->mutex);
    if (core->posted_run == run) {
      core->posted_run = 0;
      core->running = false;
    }
  }
}

void Timer::Fire(const std::shared_ptr<Core>& core, uint64_t run) {
  Closure task;
  {
    std::lock_guard<std::mutex> hold(core->mutex);
    if (core->posted_run != run) return;
    core->posted_run = 0;
    if (!core->running) return;
    if (TimeTicks::Now() < core->desired_run_time) {
      // Restarted since this run was posted: wait for the rest of the delay.
    } else {
      task = core->user_task;
      if (!core->is_repeating) {
        core->running = false;
        if (!core->retain_user_task) core->user_task = nullptr;
      } else {
        // The next period is counted from now, before the task runs.
        core->desired_run_time = TimeTicks::Now() + core->delay;
      }
    }
  }
  if (!task || core->is_repeating) Post(core, run);
  if (task) task();
}

void Timer::Stop() {
  std::lock_guard<std::mutex> hold(core_->mutex);
  core_->running = false;
  if (!core_->retain_user_task) core_->user_task = nullptr;
}

void Timer::Reset() {
  Closure task;
  TimeDelta delay;
  tracked_objects::Location from;
  {
    std::lock_guard<std::mutex> hold(core_->mutex);
    if (!core_->user_task) return;
    task = core_->user_task;
    delay = core_->delay;
    from = core_->posted_from;
  }
  Start(from, delay, std::move(task));
}

bool Timer::IsRunning() const {
  std::lock_guard<std::mutex> hold(core_->mutex);
  return core_->running;
}

TimeDelta Timer::GetCurrentDelay() const {
  std::lock_guard<std::mutex> hold(core_->mutex);
  return core_->delay;
}

void Timer::SetTaskRunner(scoped_refptr<SingleThreadTaskRunner> task_runner) {
  task_runner_ = std::move(task_runner);
}

}  // namespace base
