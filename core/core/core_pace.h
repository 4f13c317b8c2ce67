// Host work queued on the core thread, held to the core thread's pace.
//
// A host thread that calls without a pause makes work faster than the core
// thread does it: every task it queues there waits ahead of what comes after
// (a logout's task, its answer and its end), and the queue, with what each
// task carries, grows for as long as the host keeps calling. A call takes a
// ticket before it posts such work (a text, a custom notification, a request
// of the request mechanism, an answer kept until after the call), and the
// task carries the ticket until it has run (or was dropped unrun). While many
// tickets are out, a call on a host's thread waits for the core thread to run
// one before it takes its own: host threads calling without a pause go at the
// core thread's pace and the queue stays short. The wait ends as soon as the
// core thread has made room; it also ends once the core thread returned no
// ticket for a pause in which host callbacks ran and none ended, since it may
// be running one that waits for what the caller holds (a host mutex held
// around its calls), and then the call goes on as before, its work queued.
// A core thread that is merely slow (a loaded machine, a room's server that
// acknowledges late) is waited for longer, up to a patience without any
// ticket back (extension/thread/host_callbacks.h); once one call has waited
// that long, the others go on at once until a ticket comes back (a server
// that answers nothing any more is not waited for by every call). A ticket a
// send keeps until its acknowledgement holds host threads to the pace of the
// server that reads it: while that server is there (the pace is told so)
// and no library's clean-up is under way, a call waits for it far longer,
// so that a server that reads slowly, or not at all for a while, slows the
// host's threads instead of the library queueing what they send in front of
// it; once the server is gone (the link is down) the patience holds again,
// and host threads go on. A call on one of the library's own threads (a host
// callback calling again, the library's next steps) never waits: the thread
// it would wait for may be waiting for it.
#ifndef CORE_CORE_CORE_PACE_H_
#define CORE_CORE_CORE_PACE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "zorvane_export.h"

namespace base {
namespace core {

// One per core thread whose host work is paced (the IM library's core, each
// room's core), its limits a row of that library's.
class ZORVANE_EXPORT CorePace {
 public:
  // Held by the task a call posts; copyable, as posted tasks are.
  using Ticket = std::shared_ptr<void>;

  // Beyond `most` tickets out a host thread waits, until one comes back, or
  // none has for `still` while the host may hold the core thread, or for
  // `patience`. `server_there`, when given, says whether the server the
  // tickets out wait for is there to take what they carry (asked from a
  // waiting host thread, without the pace's lock): while it is, and no
  // library's clean-up is under way (extension/thread/cleanup_answers.h),
  // the patience is `patience_while_there` instead.
  CorePace(size_t most, std::chrono::milliseconds still, std::chrono::milliseconds patience,
           std::function<bool()> server_there = nullptr,
           std::chrono::milliseconds patience_while_there = std::chrono::milliseconds(0))
      : most_(most),
        still_(still),
        patience_(patience),
        server_there_(std::move(server_there)),
        patience_while_there_(patience_while_there) {}
  CorePace(const CorePace&) = delete;
  CorePace& operator=(const CorePace&) = delete;

  // On a host's thread, waits while too many tickets are out; then hands out
  // one, which comes back when the task holding it has run or was dropped.
  Ticket Take();

  // Tickets out now, and calls waiting for one (tests).
  size_t queued() const { return queued_.load(); }
  int waiting() const { return waiting_.load(); }

 private:
  void Wait();
  void Return();
  // The patience that holds now; may let `hold` go for a moment.
  std::chrono::milliseconds PatienceNow(std::unique_lock<std::mutex>& hold);

  const size_t most_;
  const std::chrono::milliseconds still_;
  const std::chrono::milliseconds patience_;
  const std::function<bool()> server_there_;
  const std::chrono::milliseconds patience_while_there_;
  std::atomic<size_t> queued_{0};
  // Tickets returned so far: the core thread's progress.
  std::atomic<uint64_t> returned_{0};
  // The count of returns at which a call waited out the patience: until the
  // next return, calls go on without waiting.
  std::atomic<uint64_t> stalled_at_{UINT64_MAX};
  std::atomic<int> waiting_{0};
  std::mutex lock_;
  std::condition_variable room_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CORE_PACE_H_
