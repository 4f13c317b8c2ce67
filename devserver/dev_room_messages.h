#ifndef DEVSERVER_DEV_ROOM_MESSAGES_H_
#define DEVSERVER_DEV_ROOM_MESSAGES_H_

// Room messages on the development server's chatroom link (service 13):
//   6 send: a message bag from a member. Answered on the sender's link with
//     the same serial: 200 and the message as the room took it (20 time, 21
//     sender's account, 22 room id, 7/8/9 sender's nick, avatar and ext, the
//     resend flag 5 dropped), which is then pushed as command 7 to every
//     other member of the room and, unless its tag 12 is "1", kept in the
//     room's history. A message whose client id (tag 1) this sender already
//     sent to this room is answered as before and neither pushed nor kept
//     again: a resend after a lost acknowledgement. 414 for a body that is no
//     bag.
//   9 history: uint64 start, uint32 limit, uint8 reverse, then optionally a
//     varint count of uint64 message types. Answered 200 with a varint count
//     of message bags: reverse 0, the newest first of those older than start
//     (0: now); reverse 1, the oldest first of those newer than start; only
//     the given types (tag 2, absent counts as 0); at most `limit`, at most
//     1000. 414 for a body that cannot be read.
// Frames from a connection that entered no room are answered 403 (by the
// link). Connection threads; every method may be called from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "devserver/dev_rooms.h"
#include "devserver/link/loopback_server.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevChatRoomLink;

class DevRoomMessages {
 public:
  static constexpr uint8_t kSend = 6;
  static constexpr uint8_t kReceivePush = 7;
  static constexpr uint8_t kHistory = 9;
  static constexpr uint32_t kMostHistory = 1000;
  static constexpr uint64_t kPauseMs = 1000;

  // Routes its commands on `link`; before the link starts.
  explicit DevRoomMessages(DevChatRoomLink& link);

  // The messages `room_id` keeps, oldest first.
  std::vector<WireBag> history(uint64_t room_id) const;
  // Messages the room took (resends answered again are not counted).
  size_t accepted() const;
  // The next `times` sends are answered `code` and neither pushed nor kept
  // (-1: for ever; 0 ends it); 416 comes as a pause of kPauseMs, which the
  // sender's library keeps for the command.
  void RefuseSends(uint16_t code, int times);
  // The answers of the next `times` sends (resends too) are withheld: the
  // sender sees no acknowledgement, while a new message is still taken,
  // pushed and kept.
  void WithholdAcks(int times);

  DevRoomMessages(const DevRoomMessages&) = delete;
  DevRoomMessages& operator=(const DevRoomMessages&) = delete;

 private:
  LoopbackAction Send(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction History(const LoopbackFrame& request, const DevRoomMember& sender);
  bool TakeCount(int* count);

  DevChatRoomLink& link_;
  mutable std::mutex lock_;
  std::map<uint64_t, std::vector<WireBag>> history_;
  // (room, sender, client id) -> the answer it got.
  std::map<std::tuple<uint64_t, std::string, std::string>, WireBag> seen_;
  uint64_t last_time_ = 0;
  size_t accepted_ = 0;
  uint16_t refusal_code_ = 0;
  int refusals_left_ = 0;
  int withheld_left_ = 0;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOM_MESSAGES_H_
