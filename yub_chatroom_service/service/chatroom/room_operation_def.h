#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATION_DEF_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATION_DEF_H_

// What the room operations of the chatroom service (members, room
// information and closing, the room queue) take from the chatroom manager and
// hand back to it. The completion is the host's result function: the service
// only carries it from the request to the result object, the manager's
// handler calls it. Results are built on the core thread's stack and handed
// to the manager's callback at once; a callback copies what it keeps.

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/core/property.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {
namespace service {

using PropertyList = std::list<base::core::Property>;
using QueueElement = std::map<std::string, std::string>;

struct ChatRoomGetMembersParameters {
  int type = 0;  // only the low byte travels
  int64_t offset = 0;
  int32_t limit = 0;
};

struct ChatRoomSetMemberAttributeParameters {
  std::string account_id;
  int32_t attribute = 0;
  bool opt = false;
  int32_t second_number = 0;  // always 0 from the manager
  std::string notify_ext;
};

class GetMembersParam : public ChatRoomCallbackBaseParam {
 public:
  PropertyList members_;
  RoomResultCompletion completion_;
};

class SetMemberAttributeParam : public ChatRoomCallbackBaseParam {
 public:
  base::core::Property member_;
  RoomResultCompletion completion_;
};

class TempMuteParam : public ChatRoomCallbackBaseParam {
 public:
  std::string account_id_;
  uint64_t duration_ = 0;  // the remaining one once the server answered
  bool notify_ = false;
  std::string notify_ext_;
  RoomResultCompletion completion_;
};

// The result of every operation that reports its code only.
class CloseChatRoomParam : public ChatRoomCallbackBaseParam {
 public:
  RoomPlainCompletion completion_;
};

// A kick-out's result: the same code-only result under its own name.
class KickChatRoomMemberParam : public CloseChatRoomParam {};

class GetChatRoomInfoParam : public ChatRoomCallbackBaseParam {
 public:
  base::core::Property room_info_;
  RoomResultCompletion completion_;
};

class QueuePollParam : public ChatRoomCallbackBaseParam {
 public:
  std::string key_;
  std::string value_;
  RoomResultCompletion completion_;
};

class QueueListParam : public ChatRoomCallbackBaseParam {
 public:
  std::list<QueueElement> elements_;  // one entry per map, in wire order
  RoomResultCompletion completion_;
};

class QueueBatchUpdateParam : public ChatRoomCallbackBaseParam {
 public:
  std::list<std::string> keys_;
  RoomResultCompletion completion_;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATION_DEF_H_
