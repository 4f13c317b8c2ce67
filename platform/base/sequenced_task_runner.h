#ifndef BASE_SEQUENCED_TASK_RUNNER_H_
#define BASE_SEQUENCED_TASK_RUNNER_H_
#include "base/task_runner.h"
#endif  // BASE_SEQUENCED_TASK_RUNNER_H_
