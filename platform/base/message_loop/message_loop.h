// A thread's task loop: runs posted tasks in order, delayed tasks when due.
#ifndef BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_
#define BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_

#include <memory>
#include <queue>
#include <vector>

#include "base/memory/ref_counted.h"
#include "base/message_loop/message_pump.h"
#include "base/pending_task.h"
#include "base/single_thread_task_runner.h"
#include "zorvane_export.h"

namespace base {

class MessageLoopTaskRunner;

// Lives on the thread it is bound to; only task_runner() may be used elsewhere.
// Loops never nest: Run is not called again from inside a task.
class ZORVANE_EXPORT MessageLoop : public MessagePump::Delegate {
 public:
  enum Type {
    TYPE_DEFAULT,  // MessagePumpDefault
    TYPE_CUSTOM,   // a pump given by the creator
  };

  // Bound to the calling thread at once.
  explicit MessageLoop(Type type = TYPE_DEFAULT);
  explicit MessageLoop(std::unique_ptr<MessagePump> pump);
  ~MessageLoop() override;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // A loop that takes tasks at once but runs them only once bound to a
  // thread; the pump is made there, by pump_factory when one is given.
  static std::unique_ptr<MessageLoop> CreateUnbound(Type type, MessagePumpFactory pump_factory);
  void BindToCurrentThread();

  // The calling thread's loop, or null.
  static MessageLoop* current();
  // Where the task running on the calling thread was posted from; the
  // default (unknown) location outside a task. Failed checks name it, since
  // the caller's stack ends at the loop.
  static tracked_objects::Location CurrentTaskPostedFrom();

  // Usable from any thread, and after the loop is gone (posts are then refused).
  const scoped_refptr<SingleThreadTaskRunner>& task_runner() const { return task_runner_; }

  // Runs tasks until QuitWhenIdle or QuitNow.
  void Run();
  // Runs what is ready, including delayed tasks already due, then returns.
  void RunUntilIdle();
  // Ends Run once no ready or due task is left; later delayed tasks are dropped with the loop.
  void QuitWhenIdle();
  // Ends Run after the task in progress; call it from a task of this loop.
  void QuitNow();

  Type type() const { return type_; }
  MessagePump* pump() const { return pump_.get(); }
  bool is_running() const { return running_; }

  // MessagePump::Delegate:
  bool DoWork() override;
  bool DoDelayedWork(TimeTicks* next_delayed_work_time) override;
  bool DoIdleWork() override;

 private:
  struct RunsLater {
    bool operator()(const PendingTask& a, const PendingTask& b) const { return a.RunsAfter(b); }
  };
  using DelayedQueue = std::priority_queue<PendingTask, std::vector<PendingTask>, RunsLater>;

  MessageLoop(Type type, MessagePumpFactory pump_factory);
  void RunTask(PendingTask* pending_task);
  void ReloadWorkQueue();
  void AddToDelayedQueue(PendingTask pending_task);

  const Type type_;
  MessagePumpFactory pump_factory_;
  std::unique_ptr<MessagePump> pump_;
  scoped_refptr<MessageLoopTaskRunner> incoming_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  std::vector<PendingTask> work_queue_;
  size_t work_index_ = 0;  // next task of work_queue_ to take
  DelayedQueue delayed_work_queue_;
  TimeTicks recent_time_;
  bool running_ = false;
  bool quit_when_idle_ = false;
  bool quit_now_ = false;  // no further task of this run may start
  bool bound_ = false;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_
