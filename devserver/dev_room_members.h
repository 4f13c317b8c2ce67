#ifndef DEVSERVER_DEV_ROOM_MEMBERS_H_
#define DEVSERVER_DEV_ROOM_MEMBERS_H_

// Member operations on the development server's chatroom link (service 13).
// A room's creator (set by a test, SetCreator) and its managers (attribute 1)
// may change other members; anyone may change their own record. Every
// operation of a member on another one that is not allowed is answered 403,
// one on an account that is not in the room (kick, mute) 404, a body that
// cannot be read 414. Members come as bags: 1 room, 2 account, 3 type (0
// ordinary, 1 creator, 2 manager), 5/6/7 nick, avatar, ext, 8 online, 9
// guest, 10 enter time, 12 blacklisted, 13 muted, 14 valid, 16 temporarily
// muted, 17 seconds of that mute left.
//   8  members by page: uint8 type (0 members online in order of entry, 1
//      creator, managers and saved records, online or not, 2 guests online),
//      uint64 offset (how many to skip), uint32 limit. Answered with a varint
//      count of member bags.
//   16 members by account: varint count of account texts. Answered as 8 with
//      the members known (online or recorded), in the order asked.
//   11 member attribute: account, uint32 attribute (1 manager, 2 blacklisted:
//      set, the member is also put out of the room with reason 5 and its
//      account may not enter again until it is cleared, 3 muted), uint8 set
//      or clear, uint32 (unused), notify extension. Answered with the
//      member's bag; notice "member_attribute" with "attribute", "opt".
//   17 kick: account, notify extension. The member's links get the kick-out
//      push (reason 2, the extension) after the notice "kick".
//   19 temporary mute: account, uint64 seconds (0 ends it), uint8 notify,
//      notify extension. Answered with the uint64 seconds left; notice
//      "temp_mute" with "duration" when asked.
//   15 own record: member bag (5 nick, 6 avatar, 7 ext), uint8 notify, notify
//      extension, uint8 save (the record stays, for type 1 and 16, once the
//      member has left). Notice "member_update" with the new "nick",
//      "avatar" and "member_ext" when asked.
// Connection threads; every method may be called from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_rooms.h"
#include "devserver/link/loopback_server.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevChatRoomLink;

class DevRoomMembers {
 public:
  static constexpr uint8_t kGetMembers = 8;
  static constexpr uint8_t kSetAttribute = 11;
  static constexpr uint8_t kUpdateMyRole = 15;
  static constexpr uint8_t kGetTheMembers = 16;
  static constexpr uint8_t kKick = 17;
  static constexpr uint8_t kTempMute = 19;
  static constexpr uint8_t kAttributeManager = 1;
  static constexpr uint8_t kAttributeBlacklist = 2;
  static constexpr uint8_t kAttributeMute = 3;
  static constexpr uint16_t kNotAllowed = 403;
  static constexpr uint16_t kNotFound = 404;
  static constexpr uint32_t kKickReason = 2;
  static constexpr uint32_t kBlacklistReason = 5;

  // Routes its commands on `link`; before the link starts.
  explicit DevRoomMembers(DevChatRoomLink& link);

  void SetCreator(uint64_t room_id, const std::string& account);
  // The creator or a manager of the room.
  bool MayManage(uint64_t room_id, const std::string& account) const;
  bool IsCreator(uint64_t room_id, const std::string& account) const;
  // On the room's blacklist; accounts are matched lower-cased, as logins are.
  bool IsBlacklisted(uint64_t room_id, const std::string& account) const;
  // The bag of `account` in `room_id` as the commands answer it; false when
  // the account is neither online there nor recorded.
  bool MemberBag(uint64_t room_id, const std::string& account, WireBag* bag) const;

  DevRoomMembers(const DevRoomMembers&) = delete;
  DevRoomMembers& operator=(const DevRoomMembers&) = delete;

 private:
  // What the room keeps of an account beyond its links.
  struct Record {
    int type = 0;
    bool blacklisted = false;
    bool muted = false;
    uint64_t temp_mute_until_ms = 0;
    bool saved = false;  // nick, avatar and ext below are the account's own
    std::string nick;
    std::string avatar;
    std::string ext;
  };
  using Key = std::pair<uint64_t, std::string>;

  LoopbackAction GetMembers(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction GetTheMembers(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction SetAttribute(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction Kick(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction TempMute(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction UpdateMyRole(const LoopbackFrame& request, const DevRoomMember& sender);

  WireBag BagOf(const DevRoomMember* online, const Record* record, uint64_t room_id, const std::string& account) const;
  std::string MembersBody(uint64_t room_id, const std::vector<std::string>& accounts) const;
  // One per account, in order of entry.
  std::vector<DevRoomMember> OnlineAccounts(uint64_t room_id) const;

  DevChatRoomLink& link_;
  mutable std::mutex lock_;
  std::map<Key, Record> records_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOM_MEMBERS_H_
