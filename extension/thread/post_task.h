// Free-function forms of task posting: by thread id (forwarded to
// nbase::ThreadManager) and straight to a task runner.
#ifndef EXTENSION_THREAD_POST_TASK_H_
#define EXTENSION_THREAD_POST_TASK_H_

#include <cstdint>
#include <functional>

#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"

namespace base {
namespace extension {

using StdClosure = std::function<void()>;

// Calls f; an empty f throws std::bad_function_call.
void InvokeCallback(const StdClosure& f);

bool PostTask(const StdClosure& task);
bool PostTask(int64_t identifier, const StdClosure& task);
bool PostDelayedTask(const StdClosure& task, TimeDelta delay);
bool PostDelayedTask(int64_t identifier, const StdClosure& task, TimeDelta delay);
bool PostNonNestableTask(const StdClosure& task);
bool PostNonNestableTask(int64_t identifier, const StdClosure& task);
bool PostNonNestableDelayedTask(const StdClosure& task, TimeDelta delay);
bool PostNonNestableDelayedTask(int64_t identifier, const StdClosure& task, TimeDelta delay);
bool PostTaskAndReply(int64_t identifier, const StdClosure& task, const StdClosure& reply);

// Straight to a runner. True unless the runner is null, refuses (its loop is
// gone) or the task is empty.
bool PostTask(TaskRunner* runner, const tracked_objects::Location& from_here, const StdClosure& task);
bool PostDelayedTask(TaskRunner* runner, const tracked_objects::Location& from_here,
                     const StdClosure& task, TimeDelta delay);
bool PostNonNestableTask(SingleThreadTaskRunner* runner, const tracked_objects::Location& from_here,
                         const StdClosure& task);
bool PostNonNestableDelayedTask(SingleThreadTaskRunner* runner,
                                const tracked_objects::Location& from_here, const StdClosure& task,
                                TimeDelta delay);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_THREAD_POST_TASK_H_
