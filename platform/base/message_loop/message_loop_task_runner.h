// The task runner of one message loop. It holds the loop's incoming queue and
// outlives the loop: once the loop is gone it refuses every post.
#ifndef BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_
#define BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_

#include <atomic>
#include <vector>

#include "base/pending_task.h"
#include "base/synchronization/lock.h"
#include "base/task_runner.h"
#include "zorvane_export.h"

namespace base {

class MessageLoop;
class MessagePump;

// Posts may come from any thread; the Loop* methods are called by the owning loop.
class ZORVANE_EXPORT MessageLoopTaskRunner : public SingleThreadTaskRunner {
 public:
  explicit MessageLoopTaskRunner(MessageLoop* loop);

  bool PostDelayedTask(const tracked_objects::Location& from_here, Closure task,
                       TimeDelta delay) override;
  bool RunsTasksOnCurrentThread() const override;

  // The loop's thread runs now on this pump: wake it for what was posted before.
  void LoopBound(MessagePump* pump);
  // Moves every incoming task into *work_queue, which the loop has emptied;
  // the two vectors trade their storage, so steady posting allocates nothing.
  void LoopTakeIncoming(std::vector<PendingTask>* work_queue);
  // The loop is going away: refuse later posts and hand back what is queued.
  void LoopDetach(std::vector<PendingTask>* leftovers);

 private:
  ~MessageLoopTaskRunner() override;

  MessageLoop* const loop_;  // compared only, never dereferenced here
  Lock lock_;
  std::vector<PendingTask> incoming_;
  MessagePump* pump_ = nullptr;  // null until bound and after detach
  bool accepting_ = true;
  std::atomic<int> waking_{0};  // posters inside pump_->ScheduleWork()
  std::atomic<bool> detached_{false};
  uint64_t next_sequence_num_ = 0;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_
