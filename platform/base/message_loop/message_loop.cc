#include "base/message_loop/message_loop.h"

#include <cassert>
#include <utility>

#include "base/message_loop/message_loop_task_runner.h"
#include "base/message_loop/message_pump_default.h"

namespace base {

namespace {
thread_local MessageLoop* g_current_loop = nullptr;
thread_local const tracked_objects::Location* g_running_task_from = nullptr;

// Names the running task's origin for as long as it runs, even if it throws.
class ScopedRunningTask {
 public:
  explicit ScopedRunningTask(const tracked_objects::Location* from) : outer_(g_running_task_from) {
    g_running_task_from = from;
  }
  ~ScopedRunningTask() { g_running_task_from = outer_; }
  ScopedRunningTask(const ScopedRunningTask&) = delete;
  ScopedRunningTask& operator=(const ScopedRunningTask&) = delete;

 private:
  const tracked_objects::Location* const outer_;
};
}  // namespace

MessageLoop::MessageLoop(Type type, MessagePumpFactory pump_factory)
    : type_(type),
      pump_factory_(std::move(pump_factory)),
      incoming_(new MessageLoopTaskRunner(this)),
      task_runner_(incoming_) {}

MessageLoop::MessageLoop(Type type) : MessageLoop(type, MessagePumpFactory()) {
  BindToCurrentThread();
}

MessageLoop::MessageLoop(std::unique_ptr<MessagePump> pump)
    : MessageLoop(TYPE_CUSTOM, MessagePumpFactory()) {
  pump_ = std::move(pump);
  BindToCurrentThread();
}

std::unique_ptr<MessageLoop> MessageLoop::CreateUnbound(Type type, MessagePumpFactory pump_factory) {
  return std::unique_ptr<MessageLoop>(new MessageLoop(type, std::move(pump_factory)));
}

MessageLoop::~MessageLoop() {
  assert(!running_);
  // Refuse new posts first, then destroy what was queued; a task's destructor
  // may post elsewhere, and posts back here are refused.
  std::vector<PendingTask> leftovers;
  incoming_->LoopDetach(&leftovers);
  leftovers.clear();
  work_queue_.clear();
  while (!delayed_work_queue_.empty()) delayed_work_queue_.pop();
  if (bound_ && g_current_loop == this) g_current_loop = nullptr;
  pump_.reset();
}

void MessageLoop::BindToCurrentThread() {
  assert(!bound_);
  assert(g_current_loop == nullptr);
  if (!pump_) {
    if (pump_factory_)
      pump_ = pump_factory_();
    if (!pump_) pump_ = std::make_unique<MessagePumpDefault>();
  }
  pump_factory_ = nullptr;
  g_current_loop = this;
  bound_ = true;
  incoming_->LoopBound(pump_.get());
}

MessageLoop* MessageLoop::current() { return g_current_loop; }

tracked_objects::Location MessageLoop::CurrentTaskPostedFrom() {
  return g_running_task_from ? *g_running_task_from : tracked_objects::Location();
}

void MessageLoop::Run() {
  assert(g_current_loop == this && !running_);
  running_ = true;
  quit_now_ = false;
  pump_->Run(this);
  running_ = false;
  quit_when_idle_ = false;
  quit_now_ = false;
}

void MessageLoop::RunUntilIdle() {
  quit_when_idle_ = true;
  Run();
}

void MessageLoop::QuitWhenIdle() { quit_when_idle_ = true; }

void MessageLoop::QuitNow() {
  quit_now_ = true;
  pump_->Quit();
}

void MessageLoop::RunTask(PendingTask* pending_task) {
  Closure task = std::move(pending_task->task);
  ScopedRunningTask running(&pending_task->posted_from);
  task();
}

void MessageLoop::AddToDelayedQueue(PendingTask pending_task) {
  const bool becomes_first = delayed_work_queue_.empty() ||
                             delayed_work_queue_.top().RunsAfter(pending_task);
  const TimeTicks run_time = pending_task.delayed_run_time;
  delayed_work_queue_.push(std::move(pending_task));
  if (becomes_first) pump_->ScheduleDelayedWork(run_time);
}

bool MessageLoop::DoWork() {
  // A few ready tasks per call keep the pump's own rounds (delayed tasks, I/O
  // events) from costing as much as the tasks themselves under load.
  constexpr int kMaxTasksPerCall = 32;
  int ran = 0;
  while (ran < kMaxTasksPerCall && !quit_now_) {
    if (work_index_ == work_queue_.size()) {
      ReloadWorkQueue();
      if (work_queue_.empty()) break;
    }
    PendingTask& pending = work_queue_[work_index_++];
    if (!pending.delayed_run_time.is_null()) {
      AddToDelayedQueue(std::move(pending));
    } else {
      RunTask(&pending);
      ++ran;
    }
  }
  return ran > 0;
}

void MessageLoop::ReloadWorkQueue() {
  // A burst may have grown the buffers; do not keep a large one for good.
  constexpr size_t kMaxKeptCapacity = 16384;
  work_queue_.clear();
  if (work_queue_.capacity() > kMaxKeptCapacity) std::vector<PendingTask>().swap(work_queue_);
  work_index_ = 0;
  incoming_->LoopTakeIncoming(&work_queue_);
}

bool MessageLoop::DoDelayedWork(TimeTicks* next_delayed_work_time) {
  if (delayed_work_queue_.empty()) {
    recent_time_ = TimeTicks();
    *next_delayed_work_time = TimeTicks();
    return false;
  }
  // Reading the clock once per due task is enough: recent_time_ only needs
  // refreshing when the head looks not yet due.
  const TimeTicks next_run_time = delayed_work_queue_.top().delayed_run_time;
  if (next_run_time > recent_time_) {
    recent_time_ = TimeTicks::Now();
    if (next_run_time > recent_time_) {
      *next_delayed_work_time = next_run_time;
      return false;
    }
  }
  PendingTask pending = std::move(const_cast<PendingTask&>(delayed_work_queue_.top()));
  delayed_work_queue_.pop();
  *next_delayed_work_time =
      delayed_work_queue_.empty() ? TimeTicks() : delayed_work_queue_.top().delayed_run_time;
  RunTask(&pending);
  return true;
}

bool MessageLoop::DoIdleWork() {
  if (quit_when_idle_) QuitNow();
  return false;
}

}  // namespace base
