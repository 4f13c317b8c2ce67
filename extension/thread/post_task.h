// Free-function forms of task posting: by thread id (forwarded to
// nbase::ThreadManager) and straight to a task runner.
#ifndef EXTENSION_THREAD_POST_TASK_H_
#define EXTENSION_THREAD_POST_TASK_H_

#include <cstdint>
#include <functional>

#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {
namespace extension {

using StdClosure = std::function<void()>;

// Calls f; an empty f throws std::bad_function_call.
ZORVANE_EXPORT void InvokeCallback(const StdClosure& f);

// Tasks are taken by value and moved on: a temporary is not copied. Each
// task carries from_here, its poster's location unless given.
using tracked_objects::Location;
ZORVANE_EXPORT bool PostTask(StdClosure task, const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostTask(int64_t identifier, StdClosure task,
                             const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostDelayedTask(StdClosure task, TimeDelta delay,
                                    const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostDelayedTask(int64_t identifier, StdClosure task, TimeDelta delay,
                                    const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostNonNestableTask(StdClosure task,
                                        const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostNonNestableTask(int64_t identifier, StdClosure task,
                                        const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostNonNestableDelayedTask(StdClosure task, TimeDelta delay,
                                               const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostNonNestableDelayedTask(int64_t identifier, StdClosure task, TimeDelta delay,
                                               const Location& from_here = Location::Current());
ZORVANE_EXPORT bool PostTaskAndReply(int64_t identifier, const StdClosure& task,
                                     const StdClosure& reply,
                                     const Location& from_here = Location::Current());

// Straight to a runner. True unless the runner is null, refuses (its loop is
// gone) or the task is empty.
ZORVANE_EXPORT bool PostTask(TaskRunner* runner, const tracked_objects::Location& from_here, StdClosure task);
ZORVANE_EXPORT bool PostDelayedTask(TaskRunner* runner, const tracked_objects::Location& from_here,
                     StdClosure task, TimeDelta delay);
ZORVANE_EXPORT bool PostNonNestableTask(SingleThreadTaskRunner* runner, const tracked_objects::Location& from_here,
                         StdClosure task);
ZORVANE_EXPORT bool PostNonNestableDelayedTask(SingleThreadTaskRunner* runner,
                                const tracked_objects::Location& from_here, StdClosure task,
                                TimeDelta delay);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_THREAD_POST_TASK_H_
