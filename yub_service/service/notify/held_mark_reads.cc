#include "yub_service/service/notify/held_mark_reads.h"

#include <algorithm>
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

MarkReadRelease HeldMarkReads::Hold(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) {
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    id = next_id_++;
    entries_[id] = Entry{sid, cid, std::move(keys)};
  }
  auto token = std::make_shared<ReleaseToken>();
  std::weak_ptr<HeldMarkReads> owner = weak_from_this();
  token->free = [owner, id](bool to_send) {
    if (std::shared_ptr<HeldMarkReads> held = owner.lock())
      held->Free(id, to_send);
  };
  return MarkReadRelease([token](bool to_send) { token->Use(to_send); },
                         [owner, id] {
                           if (std::shared_ptr<HeldMarkReads> held = owner.lock())
                             held->Committing(id);
                         });
}

void HeldMarkReads::Committing(uint64_t id) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_.find(id);
    if (found == entries_.end())
      return;
    found->second.committing = true;
  }
  freed_.notify_all();
}

void HeldMarkReads::Free(uint64_t id, bool send) {
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_.find(id);
    if (found == entries_.end())
      return;
    if (send)
      found->second.ready = true;
    else
      entries_.erase(found);
    ++frees_;
    // One send task at a time: it sends whatever was freed until it runs.
    post = !send_posted_;
    send_posted_ = true;
  }
  freed_.notify_all();
  if (!post)
    return;
  // Also after a drop: followers may wait for this one.
  std::weak_ptr<HeldMarkReads> owner = weak_from_this();
  // Without a core thread the mark-read stays ready: a logout that waits, or
  // the next freed hold, sends it; else it goes with this object and the
  // server delivers the message again, which the history holds already.
  if (!poster_([owner] {
        if (std::shared_ptr<HeldMarkReads> held = owner.lock())
          held->SendReady();
      })) {
    std::lock_guard<std::mutex> hold(lock_);
    send_posted_ = false;
  }
}

void HeldMarkReads::Follow(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    entries_[next_id_++] = Entry{sid, cid, std::move(keys), true, true};
  }
  SendReady();
}

void HeldMarkReads::SendReady() {
  // Kinds in the order their first ready keys were held.
  std::vector<Entry> ready;
  {
    std::lock_guard<std::mutex> hold(lock_);
    send_posted_ = false;
    bool earlier_waits = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (!it->second.ready || (it->second.follows && earlier_waits)) {
        earlier_waits = earlier_waits || !it->second.ready;
        ++it;
        continue;
      }
      Entry& entry = it->second;
      auto kind = std::find_if(ready.begin(), ready.end(),
                               [&](const Entry& other) { return other.sid == entry.sid && other.cid == entry.cid; });
      if (kind == ready.end())
        ready.push_back(std::move(entry));
      else
        kind->keys.splice(kind->keys.end(), entry.keys);
      it = entries_.erase(it);
    }
  }
  for (Entry& kind : ready)
    if (!kind.keys.empty())
      send_(kind.sid, kind.cid, std::move(kind.keys));
}

bool HeldMarkReads::WaitThenSendReady(base::TimeDelta idle_bound) {
  bool all_freed = false;
  {
    std::unique_lock<std::mutex> hold(lock_);
    auto none_left = [this] {
      for (const auto& entry : entries_)
        if (!entry.second.ready)
          return false;
      return true;
    };
    // The logout's end waits for a commit under way in any case: giving up
    // before it ends would only let its mark-reads follow the logout.
    auto committing = [this] {
      for (const auto& entry : entries_)
        if (!entry.second.ready && entry.second.committing)
          return true;
      return false;
    };
    const auto idle = std::chrono::microseconds(idle_bound.InMicroseconds());
    uint64_t seen = frees_;
    while (!(all_freed = none_left()) &&
           (freed_.wait_for(hold, idle, [&] { return none_left() || frees_ != seen; }) || committing()))
      seen = frees_;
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
