// Work a thread does beside the login's road (stores opened while the login
// travels): it must finish before the login's answer, but a road thread that
// wakes on the same CPU should not wait behind it. Used on the thread doing
// that work, around it.
#ifndef YUB_SERVICE_BACKGROUND_SLICE_H_
#define YUB_SERVICE_BACKGROUND_SLICE_H_

#include <sys/types.h>

#include <cstdint>

namespace yub {
namespace service {

// While alive, the calling thread runs with the longest scheduling slice the
// kernel grants an ordinary thread. The kernel lets a waking thread whose
// slice is shorter (every other thread's) take the CPU from it at once
// instead of after the running slice, and queues it behind threads with
// shorter slices; its share of the CPU (its weight) is unchanged, so the work
// still runs whenever a CPU is free and is never starved. Having taken the
// slice the thread yields once: woken by a post, it may have taken the CPU
// of the thread that posted, which gets it back at once rather than after
// the thread's former slice. The destructor gives the thread its default
// slice back. Both changes are allowed without privileges. Nothing changes
// for a thread that is not an ordinary one (a real-time host thread keeps its
// policy), nor on kernels without per-thread slices.
class ScopedBackgroundSlice {
 public:
  ScopedBackgroundSlice();
  ~ScopedBackgroundSlice();
  ScopedBackgroundSlice(const ScopedBackgroundSlice&) = delete;
  ScopedBackgroundSlice& operator=(const ScopedBackgroundSlice&) = delete;

  // Gives the thread `tid` of this process its default slice back while a
  // scope on it is still alive: for a thread about to wait for that work,
  // which is then no longer beside anything and must not queue behind other
  // threads. The scope's end leaves the default slice as it is. Nothing for
  // a thread without the long slice, nor one that has ended.
  static void EndEarly(pid_t tid);

  // True while the long slice is in force.
  bool applied() const { return applied_; }

  // The calling thread's slice in nanoseconds as the kernel reports it; 0
  // when it reports none (not an ordinary thread, or an older kernel).
  static uint64_t CurrentSliceForTesting();

 private:
  bool applied_ = false;
  int nice_ = 0;
  uint64_t flags_ = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_BACKGROUND_SLICE_H_
