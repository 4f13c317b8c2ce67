/*
 * Keeps one record per closing room, holding its core and the entries waiting for it, in a map
 * under a single lock. Mark makes the record, Admit adds to its queue, and Release or Shut moves
 * the queue out to the caller, who deals with it once the lock is free.
 */
#include "yub_chatroom_lib/chatroom/closing_rooms.h"

namespace yub_chatroom {

namespace {

// The same core object, also once it is gone.
bool SameCore(const std::weak_ptr<base::core::IYubCore>& a, const std::weak_ptr<base::core::IYubCore>& b) {
  // Neither owner ordered before the other means both share one control block. This still works
  // after the core has expired, when lock() would give null for both.
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void ClosingRooms::Mark(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core) {
  std::lock_guard<std::mutex> hold(lock_);
  if (shut_)
    return;
  // emplace keeps an earlier mark and the entries already waiting on it.
  rooms_.emplace(room_id, Closing{core, {}});
}

ClosingRooms::Admission ClosingRooms::Admit(int64_t room_id, Start start, const std::function<void()>& open) {
  std::lock_guard<std::mutex> hold(lock_);
  if (shut_)
    return Admission::kShut;
  auto closing = rooms_.find(room_id);
  if (closing != rooms_.end()) {
    closing->second.waiting.push_back(std::move(start));
    return Admission::kQueued;
  }
  // The lock is held and not recursive, so `open` must not call back into this registry.
  if (open)
    open();
  return Admission::kOpen;
}

std::vector<ClosingRooms::Start> ClosingRooms::Release(int64_t room_id,
                                                      const std::weak_ptr<base::core::IYubCore>& core) {
  std::lock_guard<std::mutex> hold(lock_);
  auto closing = rooms_.find(room_id);
  if (closing == rooms_.end() || !SameCore(closing->second.core, core))
    return {};
  std::vector<Start> waiting = std::move(closing->second.waiting);
  rooms_.erase(closing);
  return waiting;
}

std::vector<std::pair<int64_t, ClosingRooms::Start>> ClosingRooms::Shut() {
  std::lock_guard<std::mutex> hold(lock_);
  shut_ = true;
  std::vector<std::pair<int64_t, Start>> waiting;
  for (auto& room : rooms_) {
    for (Start& start : room.second.waiting)
      waiting.emplace_back(room.first, std::move(start));
  }
  rooms_.clear();
  return waiting;
}

void ClosingRooms::Open() {
  std::lock_guard<std::mutex> hold(lock_);
  shut_ = false;
}

}  // namespace yub_chatroom
