/*
 * Offers task posting as free functions in two families. Forms with an id or no target hand
 * everything to ThreadManager, which finds the runner; forms given a runner check it and the task
 * here and then call it directly. Both report refusal as false, and a true result says only that
 * the task was accepted, not that it has run.
 */
#include "extension/thread/post_task.h"

#include <utility>

#include "extension/thread/thread_manager.h"

namespace base {
namespace extension {

using nbase::ThreadManager;

void InvokeCallback(const StdClosure& f) { f(); }

// Without an identifier, the task goes to the calling thread's own runner.
bool PostTask(StdClosure task, const Location& from_here) {
  return ThreadManager::PostTask(std::move(task), from_here);
}
bool PostTask(int64_t identifier, StdClosure task, const Location& from_here) {
  return ThreadManager::PostTask(identifier, std::move(task), from_here);
}
bool PostDelayedTask(StdClosure task, TimeDelta delay, const Location& from_here) {
  return ThreadManager::PostDelayedTask(std::move(task), delay, from_here);
}
bool PostDelayedTask(int64_t identifier, StdClosure task, TimeDelta delay, const Location& from_here) {
  return ThreadManager::PostDelayedTask(identifier, std::move(task), delay, from_here);
}
bool PostNonNestableTask(StdClosure task, const Location& from_here) {
  return ThreadManager::PostNonNestableTask(std::move(task), from_here);
}
bool PostNonNestableTask(int64_t identifier, StdClosure task, const Location& from_here) {
  return ThreadManager::PostNonNestableTask(identifier, std::move(task), from_here);
}
bool PostNonNestableDelayedTask(StdClosure task, TimeDelta delay, const Location& from_here) {
  return ThreadManager::PostNonNestableDelayedTask(std::move(task), delay, from_here);
}
bool PostNonNestableDelayedTask(int64_t identifier, StdClosure task, TimeDelta delay,
                                const Location& from_here) {
  return ThreadManager::PostNonNestableDelayedTask(identifier, std::move(task), delay, from_here);
}
// The closures come by const reference, so they are passed on unmoved and the caller keeps its
// own.
bool PostTaskAndReply(int64_t identifier, const StdClosure& task, const StdClosure& reply,
                      const Location& from_here) {
  return ThreadManager::PostTaskAndReply(identifier, task, reply, from_here);
}

// A default TimeDelta is zero, so the null and empty checks stay in the delayed form.
bool PostTask(TaskRunner* runner, const tracked_objects::Location& from_here, StdClosure task) {
  return PostDelayedTask(runner, from_here, std::move(task), TimeDelta());
}

bool PostDelayedTask(TaskRunner* runner, const tracked_objects::Location& from_here,
                     StdClosure task, TimeDelta delay) {
  // The order matters: the runner is tested before it is used, and an empty task is refused here
  // because calling it later would throw std::bad_function_call.
  return runner && task && runner->PostDelayedTask(from_here, std::move(task), delay);
}

bool PostNonNestableTask(SingleThreadTaskRunner* runner, const tracked_objects::Location& from_here,
                         StdClosure task) {
  return runner && task && runner->PostNonNestableTask(from_here, std::move(task));
}

bool PostNonNestableDelayedTask(SingleThreadTaskRunner* runner,
                                const tracked_objects::Location& from_here, StdClosure task,
                                TimeDelta delay) {
  return runner && task && runner->PostNonNestableDelayedTask(from_here, std::move(task), delay);
}

}  // namespace extension
}  // namespace base
