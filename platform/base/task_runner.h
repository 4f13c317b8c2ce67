// Something tasks can be posted to.
#ifndef BASE_TASK_RUNNER_H_
#define BASE_TASK_RUNNER_H_

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {

// May be used from any thread.
class ZORVANE_EXPORT TaskRunner : public RefCountedThreadSafe<TaskRunner> {
 public:
  // False when the task was refused (its target is gone); the task is then destroyed unrun.
  bool PostTask(const tracked_objects::Location& from_here, Closure task);
  virtual bool PostDelayedTask(const tracked_objects::Location& from_here, Closure task,
                               TimeDelta delay) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;

  // Runs task here, then reply on the calling thread's runner. False, with
  // nothing posted, when this runner refuses or the calling thread has no runner.
  bool PostTaskAndReply(const tracked_objects::Location& from_here, Closure task, Closure reply);

 protected:
  friend class RefCountedThreadSafe<TaskRunner>;
  TaskRunner() = default;
  virtual ~TaskRunner() = default;
};

// Runs its tasks one at a time, in posting order for tasks due at the same time.
class ZORVANE_EXPORT SequencedTaskRunner : public TaskRunner {
 public:
  // Loops never nest here, so a non-nestable task is an ordinary one.
  bool PostNonNestableTask(const tracked_objects::Location& from_here, Closure task);
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here, Closure task,
                                  TimeDelta delay);
};

// A sequenced runner whose tasks all run on one thread.
class ZORVANE_EXPORT SingleThreadTaskRunner : public SequencedTaskRunner {
 public:
  bool BelongsToCurrentThread() const { return RunsTasksOnCurrentThread(); }
};

}  // namespace base

#endif  // BASE_TASK_RUNNER_H_
