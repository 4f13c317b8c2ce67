// The task runner of the calling thread's message loop.
#ifndef BASE_THREADING_THREAD_TASK_RUNNER_HANDLE_H_
#define BASE_THREADING_THREAD_TASK_RUNNER_HANDLE_H_

#include "base/single_thread_task_runner.h"
#include "zorvane_export.h"

namespace base {

class ZORVANE_EXPORT ThreadTaskRunnerHandle {
 public:
  ThreadTaskRunnerHandle() = delete;
  // Null when the calling thread runs no message loop.
  static scoped_refptr<SingleThreadTaskRunner> Get();
  static bool IsSet();
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_TASK_RUNNER_HANDLE_H_
