// How long a thread of this process ran on a CPU and how long it was ready to
// run but waited for one, as the kernel counts them: a bound on a step's
// wall time holds on a quiet machine, and on a loaded one every step takes
// longer by the time its threads wait for a CPU. A thread that waits for the
// disk or a lock is not ready to run, so that wait is never taken for load.
#ifndef TESTS_SUPPORT_CPU_WAIT_H_
#define TESTS_SUPPORT_CPU_WAIT_H_

#include <sys/types.h>

#include <chrono>
#include <string>

namespace testing_support {

struct CpuTimes {
  std::chrono::nanoseconds ran{0};
  std::chrono::nanoseconds waited{0};
  // False where the kernel does not count them.
  bool known = false;
};

// The calling thread's id, to read its times from another thread.
pid_t ThisThreadId();
CpuTimes CpuTimesOf(pid_t thread_id);
// The name a thread of this process gave itself; empty when it is gone.
std::string ThreadName(pid_t thread_id);

// By how much a thread's stretch between two readings took longer than its
// own work because it waited for a CPU: (ran + waited) / ran, at least 1;
// 1 when the times are unknown or it hardly ran.
double CpuWaitStretch(const CpuTimes& before, const CpuTimes& after);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_CPU_WAIT_H_
