/*
 * Keeps the development chatrooms as one table of members keyed by connection, plus a set of
 * closed rooms and per-room information overrides. A room has no record of its own: its member
 * list, head count and presence in the room list are all worked out by scanning the members.
 * Results are copies, so callers hold no reference into the locked state.
 */
#include "devserver/dev_rooms.h"

namespace testing_support {

void DevRooms::Close(uint64_t room_id) {
  std::lock_guard<std::mutex> hold(lock_);
  closed_.insert(room_id);
}

void DevRooms::Reopen(uint64_t room_id) {
  std::lock_guard<std::mutex> hold(lock_);
  closed_.erase(room_id);
}

bool DevRooms::IsClosed(uint64_t room_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  return closed_.count(room_id) != 0;
}

// The closed check and the insertion share one lock, so a concurrent Close cannot fall between
// them. A refused entry leaves whatever the connection held before untouched.
bool DevRooms::Enter(const DevRoomMember& member) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_.count(member.room_id))
    return false;
  members_[member.connection] = member;
  return true;
}

bool DevRooms::Leave(int connection, DevRoomMember* left) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = members_.find(connection);
  if (it == members_.end())
    return false;
  // Copied before the erase, which invalidates the iterator.
  if (left)
    *left = it->second;
  members_.erase(it);
  return true;
}

bool DevRooms::MemberOf(int connection, DevRoomMember* member) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = members_.find(connection);
  if (it == members_.end())
    return false;
  *member = it->second;
  return true;
}

// Takes no lock itself: MembersOf does, and std::mutex must not be locked twice by one thread. The
// same account may appear several times, once per connection.
std::vector<DevRoomMember> DevRooms::Find(uint64_t room_id, const std::string& account) const {
  std::vector<DevRoomMember> found;
  for (const DevRoomMember& member : MembersOf(room_id)) {
    if (member.account == account)
      found.push_back(member);
  }
  return found;
}

std::vector<DevRoomMember> DevRooms::MembersOf(uint64_t room_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<DevRoomMember> members;
  for (const auto& entry : members_) {
    if (entry.second.room_id == room_id)
      members.push_back(entry.second);
  }
  return members;
}

size_t DevRooms::online(uint64_t room_id) const { return MembersOf(room_id).size(); }

std::vector<uint64_t> DevRooms::rooms() const {
  std::lock_guard<std::mutex> hold(lock_);
  // The set drops duplicates and sorts: members in rooms 7, 3 and 7 give 3, 7.
  std::set<uint64_t> ids;
  for (const auto& entry : members_)
    ids.insert(entry.second.room_id);
  return std::vector<uint64_t>(ids.begin(), ids.end());
}

WireBag DevRooms::RoomInfo(uint64_t room_id) const {
  WireBag bag;
  bag[1] = std::to_string(room_id);
  bag[3] = "room " + std::to_string(room_id);
  bag[9] = IsClosed(room_id) ? "0" : "1";
  bag[101] = std::to_string(online(room_id));
  bag[102] = "0";
  // Locked only now, because IsClosed and online above each take the same non-recursive mutex.
  std::lock_guard<std::mutex> hold(lock_);
  auto changed = info_.find(room_id);
  if (changed != info_.end()) {
    // Applied last, so an override wins over any computed tag, even the open flag or the online
    // count.
    for (const auto& tag : changed->second)
      bag[tag.first] = tag.second;
  }
  return bag;
}

// Merges tag by tag: earlier overrides not named in `changes` stay. The room needs no members for
// this, and the overrides remain when everyone has left.
void DevRooms::UpdateInfo(uint64_t room_id, const WireBag& changes) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& tag : changes)
    info_[room_id][tag.first] = tag.second;
}

WireBag DevRooms::MemberInfo(const DevRoomMember& member) {
  WireBag bag;
  bag[1] = std::to_string(member.room_id);
  bag[2] = member.account;
  bag[3] = "0";  // an ordinary member
  bag[5] = member.nick;
  bag[6] = member.avatar;
  bag[7] = member.ext;
  bag[8] = "1";  // online
  bag[9] = member.guest ? "1" : "0";
  bag[10] = std::to_string(member.enter_time);
  bag[14] = "1";
  return bag;
}

}  // namespace testing_support
