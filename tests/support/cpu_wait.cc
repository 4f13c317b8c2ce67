/*
 * Reads a thread's scheduler counters from procfs and turns two readings into a slowdown factor. A
 * reading that fails stays unknown, and the factor is then a neutral 1.
 */
#include "support/cpu_wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace testing_support {

namespace {

// Below this much work the ratio says more about the clock than the load.
constexpr std::chrono::milliseconds kLeastWork{50};

}  // namespace

pid_t ThisThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

CpuTimes CpuTimesOf(pid_t thread_id) {
  // "ran waited timeslices", in nanoseconds.
  std::ifstream stats("/proc/self/task/" + std::to_string(thread_id) + "/schedstat");
  long long ran = 0;
  long long waited = 0;
  CpuTimes times;
  if (stats >> ran >> waited) {
    times.ran = std::chrono::nanoseconds(ran);
    times.waited = std::chrono::nanoseconds(waited);
    times.known = true;
  }
  return times;
}

std::string ThreadName(pid_t thread_id) {
  std::ifstream comm("/proc/self/task/" + std::to_string(thread_id) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

double CpuWaitStretch(const CpuTimes& before, const CpuTimes& after) {
  if (!before.known || !after.known)
    return 1.0;
  const auto ran = after.ran - before.ran;
  const auto waited = after.waited - before.waited;
  // Past this check `ran` is at least 50 ms, so the division below never meets zero. Having run
  // 100 ms and waited 50 ms gives 150 / 100 = 1.5; having run 40 ms gives 1.0 however long the
  // wait.
  if (ran < kLeastWork || waited.count() < 0)
    return 1.0;
  return std::max(1.0, static_cast<double>((ran + waited).count()) / static_cast<double>(ran.count()));
}

}  // namespace testing_support
