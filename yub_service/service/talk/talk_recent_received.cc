#include "yub_service/service/talk/talk_recent_received.h"

#include <mutex>

namespace yub {
namespace service {

namespace {

// The last account's memory and the core it belongs to. Never destroyed: a
// core thread still reading it while the process exits must not find it
// freed.
struct LastAccount {
  std::mutex lock;
  std::weak_ptr<const void> core;
  std::string uid;
  std::shared_ptr<TalkRecentReceived> memory;
};

LastAccount& Last() {
  static LastAccount* last = new LastAccount;
  return *last;
}

// True when `weak` was taken from `core` (also once that core is gone: the
// weak pointer keeps its control block, so a later core never looks alike).
bool SameCore(const std::weak_ptr<const void>& weak, const std::shared_ptr<const void>& core) {
  return !weak.owner_before(core) && !core.owner_before(weak);
}

}  // namespace

std::shared_ptr<TalkRecentReceived> TalkRecentReceived::Of(const std::shared_ptr<const void>& core,
                                                           const std::string& uid) {
  if (!core)
    return std::make_shared<TalkRecentReceived>();
  LastAccount& last = Last();
  std::lock_guard<std::mutex> hold(last.lock);
  if (!last.memory || !SameCore(last.core, core) || last.uid != uid) {
    last.core = core;
    last.uid = uid;
    last.memory = std::make_shared<TalkRecentReceived>();
  }
  return last.memory;
}

bool TalkRecentReceived::Seen(const std::string& session_type, uint64_t server_id) const {
  return server_id != 0 && seen_.count(Key(session_type, server_id)) != 0;
}

void TalkRecentReceived::Add(const std::string& session_type, uint64_t server_id) {
  if (server_id == 0)
    return;
  Key key(session_type, server_id);
  if (!seen_.insert(key).second)
    return;
  order_.push_back(std::move(key));
  if (order_.size() > capacity_) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace service
}  // namespace yub
