#include "yub_service/service/notify/held_mark_reads.h"

#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

namespace yub {
namespace service {

namespace {

// What every copy of one hold's release shares: the last copy to go frees a
// hold nobody freed, so a release lost with a dropped task cannot keep the
// logout waiting.
struct ReleaseToken {
  std::function<void(bool)> free;
  std::atomic<bool> used{false};

  void Use(bool send) {
    if (!used.exchange(true))
      free(send);
  }
  ~ReleaseToken() { Use(false); }
};

}  // namespace

MarkReadRelease HeldMarkReads::Hold(Send send) {
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    id = next_id_++;
    entries_[id].send = std::move(send);
  }
  auto token = std::make_shared<ReleaseToken>();
  std::weak_ptr<HeldMarkReads> owner = weak_from_this();
  token->free = [owner, id](bool to_send) {
    if (std::shared_ptr<HeldMarkReads> held = owner.lock())
      held->Free(id, to_send);
  };
  return [token](bool to_send) { token->Use(to_send); };
}

void HeldMarkReads::Free(uint64_t id, bool send) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_.find(id);
    if (found == entries_.end())
      return;
    if (send)
      found->second.ready = true;
    else
      entries_.erase(found);
  }
  freed_.notify_all();
  // Also after a drop: followers may wait for this one.
  std::weak_ptr<HeldMarkReads> owner = weak_from_this();
  // Without a core thread the mark-read stays ready: a logout that waits, or
  // the next freed hold, sends it; else it goes with this object and the
  // server delivers the message again, which the history holds already.
  (void)poster_([owner] {
    if (std::shared_ptr<HeldMarkReads> held = owner.lock())
      held->SendReady();
  });
}

void HeldMarkReads::Follow(Send send) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = entries_[next_id_++];
    entry.send = std::move(send);
    entry.ready = true;
    entry.follows = true;
  }
  SendReady();
}

void HeldMarkReads::SendReady() {
  std::vector<Send> ready;
  {
    std::lock_guard<std::mutex> hold(lock_);
    bool earlier_waits = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (!it->second.ready || (it->second.follows && earlier_waits)) {
        earlier_waits = earlier_waits || !it->second.ready;
        ++it;
        continue;
      }
      ready.push_back(std::move(it->second.send));
      it = entries_.erase(it);
    }
  }
  for (Send& send : ready)
    send();
}

bool HeldMarkReads::WaitThenSendReady(base::TimeDelta bound) {
  bool all_freed = false;
  {
    std::unique_lock<std::mutex> hold(lock_);
    all_freed = freed_.wait_for(hold, std::chrono::microseconds(bound.InMicroseconds()), [this] {
      for (const auto& entry : entries_)
        if (!entry.second.ready)
          return false;
      return true;
    });
  }
  SendReady();
  return all_freed;
}

void HeldMarkReads::DropAll() {
  std::map<uint64_t, Entry> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    dropped.swap(entries_);
  }
  freed_.notify_all();
}

size_t HeldMarkReads::pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  size_t count = 0;
  for (const auto& entry : entries_)
    count += entry.second.ready ? 0 : 1;
  return count;
}

}  // namespace service
}  // namespace yub
