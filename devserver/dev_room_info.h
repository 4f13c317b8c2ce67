#ifndef DEVSERVER_DEV_ROOM_INFO_H_
#define DEVSERVER_DEV_ROOM_INFO_H_

// A room's information and its closing on the development server's chatroom
// link (service 13). The information is the bag a room login answers with
// (1 id, 3 name, 4 announcement, 5 broadcast URL, 9 valid, 12 ext, 16 queue
// level, 100 creator, 101 members online, 102 all muted).
//   13 room information: empty body; answered with the room's bag.
//   14 update: room bag (only 3, 4, 5, 12 and 16 are taken), uint8 notify,
//      notify extension. The creator or a manager only (else 403). Notice
//      "room_update" with the changed "info" members (by tag) when asked.
//   12 close: a text (the reason). The creator only (else 403). The room
//      takes no entry any more; notice "room_closed" with "reason", then
//      every member gets the kick-out push (reason 1, the text).
// A body that cannot be read is answered 414. Connection threads.

#include <cstdint>

#include "devserver/dev_rooms.h"
#include "devserver/link/loopback_server.h"

namespace testing_support {

class DevChatRoomLink;
class DevRoomMembers;

class DevRoomInfo {
 public:
  static constexpr uint8_t kClose = 12;
  static constexpr uint8_t kGetInfo = 13;
  static constexpr uint8_t kUpdateInfo = 14;
  static constexpr uint32_t kClosedReason = 1;

  // Routes its commands on `link`; before the link starts. `members` tells
  // who may change the room.
  DevRoomInfo(DevChatRoomLink& link, const DevRoomMembers& members);

  DevRoomInfo(const DevRoomInfo&) = delete;
  DevRoomInfo& operator=(const DevRoomInfo&) = delete;

 private:
  LoopbackAction GetInfo(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction UpdateInfo(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction Close(const LoopbackFrame& request, const DevRoomMember& sender);

  DevChatRoomLink& link_;
  const DevRoomMembers& members_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOM_INFO_H_
