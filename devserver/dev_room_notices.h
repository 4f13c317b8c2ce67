#ifndef DEVSERVER_DEV_ROOM_NOTICES_H_
#define DEVSERVER_DEV_ROOM_NOTICES_H_

// Room notifications of the development server's chatroom link: a room
// message of type 5 pushed (service 13, command 7) to every member of the
// room, the operator included, and kept nowhere. Its attachment (tag 3) is a
// JSON object:
//   "type"      what happened: "kick", "member_attribute", "temp_mute",
//               "member_update", "room_update", "room_closed",
//               "queue_batch_update";
//   "operator"  the account that did it;
//   "targets"   the accounts it was done to (an array, may be empty);
//   "ext"       the notify extension the operator gave;
// and the members each type adds (named in the handler that sends it). Any
// thread.

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace testing_support {

class DevChatRoomLink;

struct DevRoomNotice {
  std::string type;
  std::string operator_account;
  std::vector<std::string> targets;
  std::string ext;
  Json::Value details = Json::Value(Json::objectValue);  // members added to the attachment
};

// Pushes `notice` to the members of `room_id`; the count reached.
int PushRoomNotice(DevChatRoomLink& link, uint64_t room_id, const DevRoomNotice& notice);

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOM_NOTICES_H_
