#include "base/message_loop/message_loop_task_runner.h"

#include <thread>
#include <utility>

#include "base/message_loop/message_loop.h"
#include "base/message_loop/message_pump.h"

namespace base {

MessageLoopTaskRunner::MessageLoopTaskRunner(MessageLoop* loop) : loop_(loop) {}

MessageLoopTaskRunner::~MessageLoopTaskRunner() = default;

bool MessageLoopTaskRunner::PostDelayedTask(const tracked_objects::Location& from_here,
                                            Closure task, TimeDelta delay) {
  if (!task) return false;
  PendingTask pending;
  pending.task = std::move(task);
  pending.posted_from = from_here;
  if (delay > TimeDelta()) pending.delayed_run_time = TimeTicks::Now() + delay;

  MessagePump* wake = nullptr;
  {
    AutoLock hold(lock_);
    if (!accepting_) return false;  // the refused task is destroyed on the caller's thread
    pending.sequence_num = next_sequence_num_++;
    const bool was_empty = incoming_.empty();
    incoming_.push_back(std::move(pending));
    // Only the first task after the loop emptied the queue needs to wake it.
    if (was_empty && pump_) {
      wake = pump_;
      waking_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Woken outside the lock, so that other posters do not queue up behind a
  // wake-up; LoopDetach waits for wakes in flight before the pump can go.
  if (wake) {
    wake->ScheduleWork();
    waking_.fetch_sub(1, std::memory_order_release);
  }
  return true;
}

bool MessageLoopTaskRunner::RunsTasksOnCurrentThread() const {
  // Once detached, a later loop at the same address is not this runner's.
  return !detached_.load(std::memory_order_acquire) && MessageLoop::current() == loop_;
}

void MessageLoopTaskRunner::LoopBound(MessagePump* pump) {
  AutoLock hold(lock_);
  pump_ = pump;
  if (!incoming_.empty()) pump_->ScheduleWork();
}

void MessageLoopTaskRunner::LoopTakeIncoming(std::vector<PendingTask>* work_queue) {
  AutoLock hold(lock_);
  incoming_.swap(*work_queue);
}

void MessageLoopTaskRunner::LoopDetach(std::vector<PendingTask>* leftovers) {
  {
    AutoLock hold(lock_);
    accepting_ = false;
    pump_ = nullptr;
    incoming_.swap(*leftovers);
  }
  detached_.store(true, std::memory_order_release);
  // No new wake can start now; let those already started finish with the pump.
  while (waking_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

}  // namespace base
