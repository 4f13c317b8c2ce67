#include "extension/thread/post_task.h"

#include "extension/thread/thread_manager.h"

namespace base {
namespace extension {

using nbase::ThreadManager;

void InvokeCallback(const StdClosure& f) { f(); }

bool PostTask(const StdClosure& task) { return ThreadManager::PostTask(task); }
bool PostTask(int64_t identifier, const StdClosure& task) {
  return ThreadManager::PostTask(identifier, task);
}
bool PostDelayedTask(const StdClosure& task, TimeDelta delay) {
  return ThreadManager::PostDelayedTask(task, delay);
}
bool PostDelayedTask(int64_t identifier, const StdClosure& task, TimeDelta delay) {
  return ThreadManager::PostDelayedTask(identifier, task, delay);
}
bool PostNonNestableTask(const StdClosure& task) { return ThreadManager::PostNonNestableTask(task); }
bool PostNonNestableTask(int64_t identifier, const StdClosure& task) {
  return ThreadManager::PostNonNestableTask(identifier, task);
}
bool PostNonNestableDelayedTask(const StdClosure& task, TimeDelta delay) {
  return ThreadManager::PostNonNestableDelayedTask(task, delay);
}
bool PostNonNestableDelayedTask(int64_t identifier, const StdClosure& task, TimeDelta delay) {
  return ThreadManager::PostNonNestableDelayedTask(identifier, task, delay);
}
bool PostTaskAndReply(int64_t identifier, const StdClosure& task, const StdClosure& reply) {
  return ThreadManager::PostTaskAndReply(identifier, task, reply);
}

bool PostTask(TaskRunner* runner, const tracked_objects::Location& from_here, const StdClosure& task) {
  return PostDelayedTask(runner, from_here, task, TimeDelta());
}

bool PostDelayedTask(TaskRunner* runner, const tracked_objects::Location& from_here,
                     const StdClosure& task, TimeDelta delay) {
  return runner && task && runner->PostDelayedTask(from_here, task, delay);
}

bool PostNonNestableTask(SingleThreadTaskRunner* runner, const tracked_objects::Location& from_here,
                         const StdClosure& task) {
  return runner && task && runner->PostNonNestableTask(from_here, task);
}

bool PostNonNestableDelayedTask(SingleThreadTaskRunner* runner,
                                const tracked_objects::Location& from_here, const StdClosure& task,
                                TimeDelta delay) {
  return runner && task && runner->PostNonNestableDelayedTask(from_here, task, delay);
}

}  // namespace extension
}  // namespace base
