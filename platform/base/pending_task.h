// A task waiting in a message loop's queues.
#ifndef BASE_PENDING_TASK_H_
#define BASE_PENDING_TASK_H_

#include <cstdint>

#include "base/callback.h"
#include "base/location.h"
#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {

struct ZORVANE_EXPORT PendingTask {
  Closure task;
  tracked_objects::Location posted_from;
  // Null for a task to run as soon as possible.
  TimeTicks delayed_run_time;
  // Posting order; breaks ties between tasks due at the same time.
  uint64_t sequence_num = 0;

  // For a min-heap on (due time, posting order).
  bool RunsAfter(const PendingTask& other) const {
    if (delayed_run_time != other.delayed_run_time) return delayed_run_time > other.delayed_run_time;
    return sequence_num > other.sequence_num;
  }
};

}  // namespace base

#endif  // BASE_PENDING_TASK_H_
