#include "yub_service/background_slice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace yub {
namespace service {

namespace {

// The kernel's scheduling attributes (first version of the record, the one
// every kernel with per-thread slices understands); the C library has no
// wrapper for them.
struct SchedAttributes {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;  // an ordinary thread's slice
  uint64_t deadline;
  uint64_t period;
  uint32_t util_min;
  uint32_t util_max;
};

constexpr uint64_t kResetOnFork = 0x01;
// The longest slice the kernel grants an ordinary thread (100 ms); asking
// for it is what lets every other thread take the CPU first.
constexpr uint64_t kLongestSlice = 100ULL * 1000 * 1000;

// `tid` 0 is the calling thread.
bool ReadAttributes(pid_t tid, SchedAttributes* attributes) {
  *attributes = SchedAttributes();
  return syscall(SYS_sched_getattr, tid, attributes, sizeof(SchedAttributes), 0) == 0;
}

// An ordinary thread keeps its policy and nice value; a slice of 0 is the
// kernel's default.
bool WriteSlice(pid_t tid, int nice, uint64_t flags, uint64_t slice) {
  SchedAttributes attributes = SchedAttributes();
  attributes.size = sizeof(SchedAttributes);
  attributes.policy = SCHED_OTHER;
  attributes.flags = flags;
  attributes.nice = nice;
  attributes.runtime = slice;
  return syscall(SYS_sched_setattr, tid, &attributes, 0) == 0;
}

}  // namespace

ScopedBackgroundSlice::ScopedBackgroundSlice() {
  SchedAttributes current;
  if (!ReadAttributes(0, &current) || current.policy != SCHED_OTHER)
    return;
  nice_ = current.nice;
  flags_ = current.flags & kResetOnFork;
  applied_ = WriteSlice(0, nice_, flags_, kLongestSlice);
  // Woken by a post, this thread may have taken the CPU of the thread that
  // posted, and would keep it until its former slice ran out; with the long
  // slice, yielding puts it behind that thread now.
  if (applied_)
    (void)sched_yield();
}

ScopedBackgroundSlice::~ScopedBackgroundSlice() {
  if (applied_)
    (void)WriteSlice(0, nice_, flags_, 0);
}

void ScopedBackgroundSlice::EndEarly(pid_t tid) {
  SchedAttributes current;
  if (tid <= 0 || !ReadAttributes(tid, &current) || current.policy != SCHED_OTHER ||
      current.runtime != kLongestSlice)
    return;
  (void)WriteSlice(tid, current.nice, current.flags & kResetOnFork, 0);
}

uint64_t ScopedBackgroundSlice::CurrentSliceForTesting() {
  SchedAttributes current;
  if (!ReadAttributes(0, &current) || current.policy != SCHED_OTHER)
    return 0;
  return current.runtime;
}

}  // namespace service
}  // namespace yub
