#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "yub_service/background_slice.h"

namespace yub {
namespace service {
namespace {

constexpr uint64_t kLongestSlice = 100ULL * 1000 * 1000;

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

// What one scope does to the calling thread, which starts with nice 5 (an
// ordinary thread may always lower its own priority).
struct ScopeFacts {
  bool applied = false;
  uint64_t before = 0;
  uint64_t during = 0;
  uint64_t after = 0;
  int nice_during = 0;
  int nice_after = 0;
  int policy_after = -1;
};

ScopeFacts RunScope() {
  ScopeFacts facts;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
  facts.before = ScopedBackgroundSlice::CurrentSliceForTesting();
  {
    ScopedBackgroundSlice background;
    facts.applied = background.applied();
    facts.during = ScopedBackgroundSlice::CurrentSliceForTesting();
    facts.nice_during = OwnNice();
  }
  facts.after = ScopedBackgroundSlice::CurrentSliceForTesting();
  facts.nice_after = OwnNice();
  facts.policy_after = sched_getscheduler(0);
  return facts;
}

// The slice is long only inside the scope; the thread keeps its policy and
// nice value, and gets its former slice back. Kernels that report no slice
// (older than per-thread slices) only keep the rest.
bool Holds(const ScopeFacts& f) {
  const bool slices = f.before != 0;
  return f.applied && f.nice_during == 5 && f.nice_after == 5 && f.policy_after == SCHED_OTHER &&
         (!slices || (f.during == kLongestSlice && f.after == f.before));
}

TEST(BackgroundSlice, LongOnlyInsideTheScopeAndPolicyAndNiceKept) {
  ScopeFacts facts;
  std::thread([&facts] { facts = RunScope(); }).join();
  EXPECT_TRUE(Holds(facts)) << "applied " << facts.applied << ", slice " << facts.before << " → " << facts.during
                            << " → " << facts.after << ", nice " << facts.nice_during << "/" << facts.nice_after;
}

// A host runs without privileges: setting the slice and giving it back must
// both work there (a process that cannot raise its priority again).
TEST(BackgroundSlice, WorksWithoutPrivileges) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
                           syscall(SYS_setresuid, 65534, 65534, 65534) != 0))
      _exit(2);
    _exit(Holds(RunScope()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A thread about to wait for the work of a scope ends its long slice early:
// the worker, still inside its scope, runs with its former slice and nice
// value, and keeps them after the scope. Nothing happens to a thread outside
// any scope.
TEST(BackgroundSlice, EndedEarlyByAThreadThatWaitsForTheWork) {
  std::mutex lock;
  std::condition_variable changed;
  pid_t worker = 0;
  bool ended = false;
  ScopeFacts facts;
  uint64_t after_end = 0;
  std::thread thread([&] {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
    facts.before = ScopedBackgroundSlice::CurrentSliceForTesting();
    {
      ScopedBackgroundSlice background;
      facts.applied = background.applied();
      facts.during = ScopedBackgroundSlice::CurrentSliceForTesting();
      std::unique_lock<std::mutex> hold(lock);
      worker = static_cast<pid_t>(syscall(SYS_gettid));
      changed.notify_all();
      changed.wait(hold, [&] { return ended; });
      after_end = ScopedBackgroundSlice::CurrentSliceForTesting();
      facts.nice_during = OwnNice();
    }
    facts.after = ScopedBackgroundSlice::CurrentSliceForTesting();
    facts.nice_after = OwnNice();
    facts.policy_after = sched_getscheduler(0);
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return worker != 0; });
  }
  const uint64_t own_before = ScopedBackgroundSlice::CurrentSliceForTesting();
  ScopedBackgroundSlice::EndEarly(static_cast<pid_t>(syscall(SYS_gettid)));  // outside any scope
  EXPECT_EQ(ScopedBackgroundSlice::CurrentSliceForTesting(), own_before);
  ScopedBackgroundSlice::EndEarly(worker);
  {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
    changed.notify_all();
  }
  thread.join();
  EXPECT_TRUE(Holds(facts)) << "slice " << facts.before << " → " << facts.during << " → " << facts.after;
  EXPECT_EQ(after_end, facts.before);
}

// A real-time thread (a host may run its threads so) is left as it is.
TEST(BackgroundSlice, RealTimeThreadLeftAlone) {
  bool applied = true;
  int policy = -1;
  bool made_real_time = false;
  std::thread([&] {
    sched_param param{};
    param.sched_priority = 1;
    made_real_time = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    if (!made_real_time)
      return;
    {
      ScopedBackgroundSlice background;
      applied = background.applied();
    }
    policy = sched_getscheduler(0);
  }).join();
  if (!made_real_time)
    GTEST_SKIP() << "no privilege to make a real-time thread here";
  EXPECT_FALSE(applied);
  EXPECT_EQ(policy, SCHED_FIFO);
}

}  // namespace
}  // namespace service
}  // namespace yub
