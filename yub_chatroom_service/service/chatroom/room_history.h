#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_HISTORY_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_HISTORY_H_

// The bodies of the room's message history query (command 9 of service 13)
// and the result its handler hands to the chatroom manager.

#include <cstdint>
#include <list>
#include <vector>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {
namespace service {

constexpr uint8_t kCidGetMsgHistory = 9;

// uint64 start, uint32 limit, uint8 reverse, then, only when types are
// given, a varint count and each type sign-extended to a uint64.
class ChatRoomGetMsgHistoryRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  uint64_t start = 0;
  int32_t limit = 0;
  bool reverse = false;
  std::vector<int> msg_types;
  RoomResultCompletion completion;
};

// A varint count of message bags.
struct ChatRoomGetMsgHistoryResponse : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> msgs;
};

class GetMsgHistoryParam : public ChatRoomCallbackBaseParam {
 public:
  std::list<base::core::Property> msgs_;
  RoomResultCompletion completion_;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_HISTORY_H_
