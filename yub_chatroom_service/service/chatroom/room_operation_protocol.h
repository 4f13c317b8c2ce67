#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATION_PROTOCOL_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATION_PROTOCOL_H_

// The bodies of the chatroom service's room operations: members (8, 11, 15,
// 16, 17, 19), room information and closing (12, 13, 14) and the room queue
// (20 to 26). A request is only written; it carries the host's completion to
// the answer. A reply is only read, and its reader throws on a body that
// ends early; counts are never trusted for an allocation, so a count the
// body cannot hold ends in that throw too.

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_chatroom_service/service/chatroom/room_operation_def.h"

namespace yub_chatroom {
namespace service {

enum ChatRoomOperationCommand : uint8_t {
  kCidGetMembers = 8,
  kCidSetMemberAttribute = 11,
  kCidCloseRoom = 12,
  kCidGetRoomInfo = 13,
  kCidUpdateRoomInfo = 14,
  kCidUpdateMyRole = 15,
  kCidGetTheMembers = 16,
  kCidKickMember = 17,
  kCidTempMute = 19,
  kCidQueueOffer = 20,
  kCidQueuePoll = 21,
  kCidQueueList = 22,
  kCidQueuePeak = 23,
  kCidQueueDrop = 24,
  kCidQueueInit = 25,
  kCidQueueBatchUpdate = 26,
};

// A body that is only ever written.
class RoomRequestBody : public nbase::Marshallable {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
};

// Requests whose answer carries a result text, and those that carry a code only.
struct ResultRequestBody : RoomRequestBody {
  RoomResultCompletion completion;
};
struct PlainRequestBody : RoomRequestBody {
  RoomPlainCompletion completion;
};

struct ChatRoomGetMembersRequest : ResultRequestBody {
  void marshal(nbase::Pack& pack) const override;
  ChatRoomGetMembersParameters parameters;
};

struct ChatRoomGetTheMembersRequest : ResultRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::list<std::string> account_ids;
};

struct ChatRoomSetMemberAttributeRequest : ResultRequestBody {
  void marshal(nbase::Pack& pack) const override;
  ChatRoomSetMemberAttributeParameters parameters;
};

struct ChatRoomKickMemberRequest : PlainRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::string account_id;
  std::string notify_ext;
};

struct ChatRoomTempMuteRequest : ResultRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::string account_id;
  uint64_t duration = 0;
  bool notify = false;
  std::string notify_ext;
};

struct UpdateMyRoomRoleRequest : PlainRequestBody {
  void marshal(nbase::Pack& pack) const override;
  base::core::Property role;
  bool notify = false;
  std::string notify_ext;
  bool need_save = false;
};

struct ChatRoomCloseRequest : PlainRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::string text;
};

struct ChatRoomGetInfoRequest : ResultRequestBody {
  void marshal(nbase::Pack&) const override {}
};

struct UpdateRoomInfoRequest : PlainRequestBody {
  void marshal(nbase::Pack& pack) const override;
  base::core::Property room_info;
  bool notify = false;
  std::string notify_ext;
};

struct QueueOfferRequest : PlainRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::string key;
  std::string value;
  std::string json_ext;  // read into `transient` before the send, never sent
  bool transient = false;
};

struct QueuePollRequest : ResultRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::string key;
};

// List and peek: the same empty body, told apart by the command.
struct QueueListRequest : ResultRequestBody {
  void marshal(nbase::Pack&) const override {}
};

struct QueueDropRequest : PlainRequestBody {
  void marshal(nbase::Pack&) const override {}
};

struct QueueInitRequest : PlainRequestBody {
  void marshal(nbase::Pack& pack) const override;
  uint32_t number = 0;
};

// An empty map writes an empty body.
struct QueueBatchUpdateRequest : ResultRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::map<std::string, std::string> elements;
  bool notify = false;
  std::string notify_ext;
};

// Replies.

struct MembersReply {
  void unmarshal(const nbase::Unpack& unpack);
  PropertyList members;
};

struct PropertyReply {
  void unmarshal(const nbase::Unpack& unpack) { property.unmarshal(unpack); }
  base::core::Property property;
};

struct TempMuteReply {
  void unmarshal(const nbase::Unpack& unpack) { remaining = unpack.pop_uint64(); }
  uint64_t remaining = 0;
};

struct QueuePollReply {
  void unmarshal(const nbase::Unpack& unpack);
  std::string key;
  std::string value;
};

// Every pair of every group becomes its own map, in wire order.
struct QueueListReply {
  void unmarshal(const nbase::Unpack& unpack);
  std::list<QueueElement> elements;
};

// No bytes at all: no keys.
struct QueueBatchUpdateReply {
  void unmarshal(const nbase::Unpack& unpack);
  std::list<std::string> keys;
};

// The transient flag of a queue offer from the host's extension text: set
// when it is a JSON object whose "transient" is true or a non-zero number.
// Anything else (no JSON, no object, a text, an array) leaves it off.
bool ReadTransientFlag(const std::string& json_ext);

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATION_PROTOCOL_H_
