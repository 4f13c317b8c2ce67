/*
 * Supplies the posting helpers that all reduce to the runner's own PostDelayedTask, most with a
 * zero delay. PostTaskAndReply adds a round trip by wrapping both closures in one task.
 */
#include "base/task_runner.h"

#include <utility>

#include "base/threading/thread_task_runner_handle.h"

namespace base {

bool TaskRunner::PostTask(const tracked_objects::Location& from_here, Closure task) {
  return PostDelayedTask(from_here, std::move(task), TimeDelta());
}

bool TaskRunner::PostTaskAndReply(const tracked_objects::Location& from_here, Closure task,
                                  Closure reply) {
  // Looked up now, on the calling thread; inside the posted task the same call would find the
  // wrong runner.
  scoped_refptr<SingleThreadTaskRunner> origin = ThreadTaskRunnerHandle::Get();
  if (!origin) return false;
  return PostTask(from_here, [from_here, task = std::move(task), reply = std::move(reply),
                              origin = std::move(origin)]() mutable {
    // An empty task is skipped but the reply is still posted. The task is destroyed with this
    // wrapper, so what it captured may still be alive when the reply starts.
    if (task) task();
    origin->PostTask(from_here, std::move(reply));
  });
}

bool SequencedTaskRunner::PostNonNestableTask(const tracked_objects::Location& from_here,
                                              Closure task) {
  return PostDelayedTask(from_here, std::move(task), TimeDelta());
}

bool SequencedTaskRunner::PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                                     Closure task, TimeDelta delay) {
  return PostDelayedTask(from_here, std::move(task), delay);
}

}  // namespace base
