// Host work queued on the core thread, held to the core thread's pace.
//
// A host thread that sends without a pause makes work faster than the core
// thread does it: every send it queues there waits ahead of what comes after
// (a logout's task, its answer and its end), and the queue, with what each
// task carries, grows for as long as the host keeps calling. A host call
// takes a ticket before it posts such work, and the task carries the ticket
// until it has run (or was dropped unrun). While many tickets are out, a
// call waits for the core thread to run one before it takes its own: host
// threads calling without a pause go at the core thread's pace and the queue
// stays short. The wait ends as soon as the core thread has made room; it
// also ends once the core thread ran nothing for a moment, since it may be
// running a host callback that waits for what the caller holds (a host mutex
// held around its calls), and then the call goes on as before, its work
// queued.
#ifndef YUB_LIB_HELPER_CORE_PACE_H_
#define YUB_LIB_HELPER_CORE_PACE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace yub {

class CorePace {
 public:
  // Held by the task a host call posts; copyable, as posted tasks are.
  using Ticket = std::shared_ptr<void>;

  // The IM library's core thread's pace. Never destroyed: host threads may
  // call while the process ends.
  static CorePace& Get();

  // Waits while too many tickets are out (not on the core thread itself,
  // which could only wait for its own queue), then hands out one; it comes
  // back when the task holding it has run or was dropped.
  Ticket Take();

  // Tickets out now (tests).
  size_t queued() const { return queued_.load(); }

 private:
  CorePace() = default;
  void Wait();
  void Return();

  std::atomic<size_t> queued_{0};
  // Tickets returned so far: the core thread's progress.
  std::atomic<uint64_t> returned_{0};
  std::atomic<int> waiting_{0};
  std::mutex lock_;
  std::condition_variable room_;
};

}  // namespace yub

#endif  // YUB_LIB_HELPER_CORE_PACE_H_
