// Mark-reads held back until what they acknowledge is safe on this side: the
// server forgets a message it sees marked read, so a received message is
// marked read only once its row is committed to the local history. A process
// that dies in between is then handed the message again by the server after
// its next login, instead of missing it from its history for good.
//
// A hold is made on the core thread and freed from any thread (the history
// thread, once its commit ended): freed to send, its mark-read goes out on the
// core thread; freed to drop (nothing was stored), it never goes, and the
// server delivers the message again after the next login. A hold whose
// release is destroyed unrun (its task dropped) is dropped. The logout waits
// for the holds before its request leaves, so that what was handed on before
// it is marked read first.
#ifndef YUB_SERVICE_SERVICE_NOTIFY_HELD_MARK_READS_H_
#define YUB_SERVICE_SERVICE_NOTIFY_HELD_MARK_READS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "base/time/time.h"

namespace yub {
namespace service {

// Frees a hold: called with true it sends the hold's mark-read, with false
// it drops it. Any thread; the first call counts. Committing() says that the
// store's commit that decides the hold has begun (the history thread's, which
// then frees it): a logout's wait goes on for as long as such a commit runs,
// since the logout's end waits for that thread anyway. Empty: no hold.
class MarkReadRelease {
 public:
  using Free = std::function<void(bool send)>;

  MarkReadRelease() = default;
  MarkReadRelease(std::nullptr_t) {}  // NOLINT: implicit, reads as "no hold"
  // A release whose commit is never announced (it frees at once, or in a
  // store that tells nothing of its commits).
  template <typename Function,
            typename = std::enable_if_t<std::is_invocable_v<Function&, bool> &&
                                        !std::is_same_v<std::decay_t<Function>, MarkReadRelease>>>
  MarkReadRelease(Function free) : free_(std::move(free)) {}  // NOLINT: implicit, as a function is
  MarkReadRelease(Free free, std::function<void()> committing)
      : free_(std::move(free)), committing_(std::move(committing)) {}

  explicit operator bool() const { return static_cast<bool>(free_); }
  void operator()(bool send) const {
    if (free_)
      free_(send);
  }
  // Any thread, before the release is called.
  void Committing() const {
    if (committing_)
      committing_();
  }

 private:
  Free free_;
  std::function<void()> committing_;
};

class HeldMarkReads : public std::enable_shared_from_this<HeldMarkReads> {
 public:
  // Sends the keys of one kind (service id, command id); runs on the core
  // thread.
  using Send = std::function<void(uint8_t sid, uint8_t cid, std::list<uint64_t> keys)>;
  // Posts a task to the core thread; false when it was dropped.
  using Poster = std::function<bool(std::function<void()>)>;

  HeldMarkReads(Send send, Poster poster) : send_(std::move(send)), poster_(std::move(poster)) {}
  HeldMarkReads(const HeldMarkReads&) = delete;
  HeldMarkReads& operator=(const HeldMarkReads&) = delete;

  // Core thread (the object must be owned by a shared pointer).
  MarkReadRelease Hold(uint8_t sid, uint8_t cid, std::list<uint64_t> keys);
  // Core thread: a mark-read that goes once no mark-read held before it is
  // waiting any more (at once when none is): that of a message handed on
  // before and sent again, whose first copy's row may still be on its way.
  void Follow(uint8_t sid, uint8_t cid, std::list<uint64_t> keys);
  // Core thread: sends what was freed to send, in the order it was held, the
  // keys of one kind together (what one commit freed goes as one request); a
  // follower only once nothing held before it waits.
  void SendReady();
  // Core thread: waits until no hold is left unfreed, for as long as holds
  // keep being freed or a commit that decides one of them runs (a history
  // thread far behind is still committing: no new hold is made meanwhile, so
  // the wait ends; a commit under way is waited for however slow the disk,
  // since a logout's end waits for that commit anyway), then sends what is
  // ready. False once `idle_bound` passed
  // with no hold freed and none of those left committing: what is still held
  // then goes once it is freed, after whatever the caller sends next.
  bool WaitThenSendReady(base::TimeDelta idle_bound);
  // Core thread: forgets every hold, so that no send of its owner runs once
  // the owner is gone; releases made later find nothing.
  void DropAll();
  // Holds not yet freed.
  size_t pending() const;

 private:
  struct Entry {
    uint8_t sid = 0;
    uint8_t cid = 0;
    std::list<uint64_t> keys;
    bool ready = false;
    bool follows = false;
    // The commit that decides it has begun.
    bool committing = false;
  };
  void Free(uint64_t id, bool send);
  void Committing(uint64_t id);

  Send send_;
  Poster poster_;
  mutable std::mutex lock_;
  std::condition_variable freed_;
  uint64_t next_id_ = 1;
  // Holds freed or dropped so far: what the logout's wait sees progress by.
  uint64_t frees_ = 0;
  // A send task is posted and has not begun yet.
  bool send_posted_ = false;
  std::map<uint64_t, Entry> entries_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_NOTIFY_HELD_MARK_READS_H_
