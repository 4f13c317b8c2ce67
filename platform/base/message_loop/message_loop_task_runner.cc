#include "base/message_loop/message_loop_task_runner.h"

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

  std::lock_guard<std::mutex> hold(mutex_);
  if (!accepting_) return false;  // the refused task is destroyed on the caller's thread
  pending.sequence_num = next_sequence_num_++;
  const bool was_empty = incoming_.empty();
  incoming_.push_back(std::move(pending));
  // Only the first task after the loop emptied the queue needs to wake it; the
  // pump is woken under the lock so that the loop cannot destroy it meanwhile.
  if (was_empty && pump_) pump_->ScheduleWork();
  return true;
}

bool MessageLoopTaskRunner::RunsTasksOnCurrentThread() const {
  return MessageLoop::current() == loop_;
}

void MessageLoopTaskRunner::LoopBound(MessagePump* pump) {
  std::lock_guard<std::mutex> hold(mutex_);
  pump_ = pump;
  if (!incoming_.empty()) pump_->ScheduleWork();
}

void MessageLoopTaskRunner::LoopTakeIncoming(std::deque<PendingTask>* work_queue) {
  std::lock_guard<std::mutex> hold(mutex_);
  incoming_.swap(*work_queue);
}

void MessageLoopTaskRunner::LoopDetach(std::deque<PendingTask>* leftovers) {
  std::lock_guard<std::mutex> hold(mutex_);
  accepting_ = false;
  pump_ = nullptr;
  incoming_.swap(*leftovers);
}

}  // namespace base
