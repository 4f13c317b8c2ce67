#include "base/timer/timer.h"

#include <mutex>
#include <utility>

#include "base/threading/thread_task_runner_handle.h"

namespace base {

// Shared by the timer and its pending runs, so that a run arriving after the
// timer was stopped, restarted or destroyed can tell it is stale.
struct Timer::Core {
  Core(bool retain, bool repeating) : retain_user_task(retain), is_repeating(repeating) {}

  const bool retain_user_task;
  const bool is_repeating;
  std::mutex mutex;
  uint64_t generation = 0;  // bumped by every start and stop
  bool running = false;
  Closure user_task;
  TimeDelta delay;
  tracked_objects::Location posted_from;
  scoped_refptr<SingleThreadTaskRunner> runner;
};

Timer::Timer(bool retain_user_task, bool is_repeating)
    : core_(std::make_shared<Core>(retain_user_task, is_repeating)) {}

Timer::~Timer() { Stop(); }

void Timer::Start(const tracked_objects::Location& posted_from, TimeDelta delay, Closure user_task) {
  scoped_refptr<SingleThreadTaskRunner> runner =
      task_runner_ ? task_runner_ : ThreadTaskRunnerHandle::Get();
  uint64_t generation;
  {
    std::lock_guard<std::mutex> hold(core_->mutex);
    generation = ++core_->generation;
    core_->user_task = std::move(user_task);
    core_->delay = delay;
    core_->posted_from = posted_from;
    core_->runner = std::move(runner);
    core_->running = static_cast<bool>(core_->runner) && static_cast<bool>(core_->user_task);
    if (!core_->running) return;
  }
  Post(core_, generation);
}

void Timer::Post(const std::shared_ptr<Core>& core, uint64_t generation) {
  scoped_refptr<SingleThreadTaskRunner> runner;
  TimeDelta delay;
  tracked_objects::Location from;
  {
    std::lock_guard<std::mutex> hold(core->mutex);
    if (!core->running || core->generation != generation) return;
    runner = core->runner;
    delay = core->delay;
    from = core->posted_from;
  }
  const bool posted =
      runner->PostDelayedTask(from, [core, generation] { Fire(core, generation); }, delay);
  if (!posted) {
    // The runner's thread is gone: nothing will ever run, so say so.
    std::lock_guard<std::mutex> hold(core->mutex);
    if (core->generation == generation) core->running = false;
  }
}

void Timer::Fire(const std::shared_ptr<Core>& core, uint64_t generation) {
  Closure task;
  {
    std::lock_guard<std::mutex> hold(core->mutex);
    if (!core->running || core->generation != generation) return;
    task = core->user_task;
    if (!core->is_repeating) {
      core->running = false;
      if (!core->retain_user_task) core->user_task = nullptr;
    }
  }
  // The next period is counted from now, before the task runs.
  if (core->is_repeating) Post(core, generation);
  task();
}

void Timer::Stop() {
  std::lock_guard<std::mutex> hold(core_->mutex);
  ++core_->generation;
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
