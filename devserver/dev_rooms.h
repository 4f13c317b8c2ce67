#ifndef DEVSERVER_DEV_ROOMS_H_
#define DEVSERVER_DEV_ROOMS_H_

// The chatrooms of the development server and who is in them: one member per
// room link (connection), named by the account it entered with (an anonymous
// guest's is the one its library made up). A room opens at its first entry
// unless it was closed. Any thread; one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devserver/link/loopback_wire.h"

namespace testing_support {

struct DevRoomMember {
  int connection = 0;
  uint64_t room_id = 0;
  std::string account;
  std::string nick;
  std::string avatar;
  std::string ext;
  bool guest = false;
  uint64_t enter_time = 0;  // milliseconds since the epoch
};

class DevRooms {
 public:
  // Later entries of `room_id` are refused (and its members stay).
  void Close(uint64_t room_id);
  void Reopen(uint64_t room_id);
  bool IsClosed(uint64_t room_id) const;

  // Puts `member` in its room (replacing what its connection held before,
  // in any room); false when the room is closed.
  [[nodiscard]] bool Enter(const DevRoomMember& member);
  // Takes the member of `connection` out; false when it held none.
  bool Leave(int connection, DevRoomMember* left = nullptr);
  // The member of `connection`; false when it holds none.
  bool MemberOf(int connection, DevRoomMember* member) const;
  // The members of `room_id` that entered with `account`.
  std::vector<DevRoomMember> Find(uint64_t room_id, const std::string& account) const;
  std::vector<DevRoomMember> MembersOf(uint64_t room_id) const;
  size_t online(uint64_t room_id) const;
  // Rooms with anyone in them.
  std::vector<uint64_t> rooms() const;

  // The bags a room login answers with.
  WireBag RoomInfo(uint64_t room_id) const;
  // Tags of the room's information that replace what RoomInfo gives.
  void UpdateInfo(uint64_t room_id, const WireBag& changes);
  static WireBag MemberInfo(const DevRoomMember& member);

 private:
  mutable std::mutex lock_;
  std::map<int, DevRoomMember> members_;  // by connection
  std::set<uint64_t> closed_;
  std::map<uint64_t, WireBag> info_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOMS_H_
