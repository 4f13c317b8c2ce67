/*
 * Counts the unanswered entries of each room under one lock, from Add to Take or TakeAll.
 */
#include "yub_chatroom_lib/chatroom/entering_rooms.h"

namespace yub_chatroom {

void EnteringRooms::Add(int64_t room_id) {
  std::lock_guard<std::mutex> hold(lock_);
  ++entries_[room_id];
}

void EnteringRooms::Take(int64_t room_id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto room = entries_.find(room_id);
  // A room leaves the map at zero, so stored counts stay positive.
  if (room != entries_.end() && --room->second == 0)
    entries_.erase(room);
}

std::vector<int64_t> EnteringRooms::TakeAll() {
  std::lock_guard<std::mutex> hold(lock_);
  // Room 7 counted twice comes out as 7, 7.
  std::vector<int64_t> rooms;
  for (const auto& room : entries_)
    rooms.insert(rooms.end(), static_cast<size_t>(room.second), room.first);
  entries_.clear();
  return rooms;
}

}  // namespace yub_chatroom
