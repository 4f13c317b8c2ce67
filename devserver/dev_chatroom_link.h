#ifndef DEVSERVER_DEV_CHATROOM_LINK_H_
#define DEVSERVER_DEV_CHATROOM_LINK_H_

// The development server's chatroom link server: a listener of its own with
// the IM link's key pairs (a room core handshakes with the public key the IM
// library was configured with), where room cores enter and leave rooms on
// service 13:
//   2 room login: uint8 2, the enter bag (1 app key, 2 account, 5 room id,
//     20 nick, 21 avatar, 22 ext, 38 non-zero for a guest), the client bag
//     (1000 login token of a named entry). Answered 200 with the room's bag
//     and the member's bag; 414 for a body that cannot be read or a room id
//     that is not a number, 403 for another application's key, 302 for an
//     account and token the fixture does not know, 403 for an account on the
//     room's blacklist (dev_room_members.h), 404 for a closed room. A guest
//     needs no token; its account must be one a library makes up ("a_" and
//     14 more characters).
//   3 kick-out push: uint32 reason, varint-prefixed extension.
//   4 room exit: answered 200 with an empty body; the member leaves.
// A closed link takes its member out. Other commands go to the handler
// routed for them (room messages: dev_room_messages.h; robots:
// dev_room_robots.h; members: dev_room_members.h; room information and
// closing: dev_room_info.h; the room queue: dev_room_queue.h), and only from a
// connection that entered a room (else 403); anything else is answered 404.
// Requests run on the link's connection threads; every method may be called
// from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <string>

#include "devserver/dev_accounts.h"
#include "devserver/dev_room_info.h"
#include "devserver/dev_room_members.h"
#include "devserver/dev_room_messages.h"
#include "devserver/dev_room_queue.h"
#include "devserver/dev_room_robots.h"
#include "devserver/dev_rooms.h"
#include "devserver/link/loopback_server.h"

namespace testing_support {

class DevChatRoomLink {
 public:
  static constexpr uint8_t kSid = 13;
  static constexpr uint8_t kLogin = 2;
  static constexpr uint8_t kKickOutPush = 3;
  static constexpr uint8_t kExit = 4;
  static constexpr uint16_t kBadAppKey = 403;
  static constexpr uint16_t kBadToken = 302;
  static constexpr uint16_t kBlacklisted = 403;
  static constexpr uint16_t kClosedRoom = 404;
  static constexpr uint16_t kUnreadable = 414;
  static constexpr uint16_t kNotInRoom = 403;

  // A command of a room's member: what it is answered with.
  using RoomHandler = std::function<LoopbackAction(const LoopbackFrame& request, const DevRoomMember& sender)>;

  // `keys_of`: the IM link whose key pairs this one uses.
  DevChatRoomLink(const DevAccounts& accounts, const LoopbackServer& keys_of);

  // Listens at `port` on 127.0.0.1 (0: a port the system picks).
  [[nodiscard]] bool Start(uint16_t port = 0);
  // "127.0.0.1:<port>", what the IM link's address command names.
  std::string address() const;

  // Kicks every member of `room_id` that entered as `account`: the push, then
  // the member leaves (its link stays). The count kicked.
  int Kick(uint64_t room_id, const std::string& account, uint32_t reason, const std::string& ext);
  // The next `times` room logins are answered `code` (-1: for ever; 0 ends it).
  void RefuseLogins(uint16_t code, int times);

  DevRooms& rooms() { return rooms_; }
  DevRoomMessages& messages() { return messages_; }
  DevRoomRobots& robots() { return robots_; }
  DevRoomMembers& room_members() { return members_; }
  DevRoomQueue& room_queue() { return queue_; }

  // Hands command `cid` of service `sid` from room members to `handler`
  // (replacing an earlier one: a test may script a command). A handler that
  // throws on a body it cannot read has the request answered 414.
  void Route(uint8_t sid, uint8_t cid, RoomHandler handler);
  // Pushes `frame` to every member of `room_id` but connection `except`;
  // the count reached.
  int PushToRoom(uint64_t room_id, const LoopbackFrame& frame, int except = 0);
  LoopbackServer& link() { return link_; }

  // A room login body, as a room core writes it.
  static std::string LoginBody(const WireBag& enter, const WireBag& client);

  // How a request the link received is answered (the link's script; a test
  // may hand it frames of made-up connections).
  LoopbackAction OnRequest(const LoopbackFrame& request);

  DevChatRoomLink(const DevChatRoomLink&) = delete;
  DevChatRoomLink& operator=(const DevChatRoomLink&) = delete;

 private:
  LoopbackAction Login(const LoopbackFrame& request);
  LoopbackAction Exit(const LoopbackFrame& request);
  LoopbackAction Routed(const LoopbackFrame& request);
  // 200, or the code a login with these bags is refused with.
  uint16_t Admit(const WireBag& enter, const WireBag& client, DevRoomMember* member);
  bool TakeRefusal(uint16_t* code);
  void OnClosed(int connection);

  const DevAccounts& accounts_;
  DevRooms rooms_;
  std::mutex lock_;
  uint16_t refusal_code_ = 0;
  int refusals_left_ = 0;
  std::mutex routes_lock_;
  std::map<std::pair<uint8_t, uint8_t>, RoomHandler> routes_;
  DevRoomMessages messages_;
  DevRoomRobots robots_;
  DevRoomMembers members_;
  DevRoomInfo info_;
  DevRoomQueue queue_;
  // Last: its connection threads reach everything above until joined.
  LoopbackServer link_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_CHATROOM_LINK_H_
