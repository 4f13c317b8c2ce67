// Bodies and parameters of the video-call service (9). Bodies are plain
// members back to back in declaration order (no tags); those the data tunnel
// has too are carried_protocol.h's, named here as this service names them. The
// service reads only the result code, the incoming call's channel id and what
// its operations take by name. Every other member is carried through
// unchanged, so it is named by its place, not by a meaning the server gives it.
#ifndef YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/request/wire_containers.h"
#include "yub_service/service/carried/carried_protocol.h"

namespace yub {
namespace service {

enum VideoChatCommand : uint8_t {
  kVChatCidStart = 1,
  kVChatCidStartNotify = 2,  // push
  kVChatCidKeepCalling = 3,
  kVChatCidCalleeAck = 4,
  kVChatCidCalleeAckNotify = 5,  // push
  kVChatCidHangup = 6,
  kVChatCidHangupNotify = 7,  // push
  kVChatCidControl = 8,
  kVChatCidControlNotify = 9,  // push
  kVChatCidValidateChannelid = 10,
  kVChatCidCallNoticeNotify = 11,  // push
  kVChatCidOlAckSyncNotify = 12,   // push
  kVChatCidCreateChannel = 13,
  kVChatCidJoinChannel = 14,
  kVChatCidMemberJoinNotify = 15,  // push
  kVChatCidLoseMembers = 16,
};

// What a start request carries, as the caller gives it.
struct VChatStartInfo {
  TextList text_list;
  std::string text1;
  std::string text2;
  base::core::Property property;
  uint8_t byte = 0;
  std::string text3;
};

// ---- requests ----

struct VideoChatStartRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  VChatStartInfo info;  // its byte goes first on the wire
};

struct VideoChatKeepCallingRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  uint8_t byte = 0;
  TextList text_list;
  uint64_t channel_id = 0;
};

struct VideoChatCalleeAckRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string text1;
  uint64_t channel_id = 0;
  uint8_t byte = 0;
  bool accept = false;
  std::string text2;
};

using VideoChatHangupRequest = ChannelRequest;

struct VideoChatControlRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  uint8_t control = 0;
};

struct VideoChatValidateChannelidRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  std::string text;
};

struct VideoChatCreateChannelRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  std::string text1;
  bool flag = false;  // true exactly when the operation was given 1
  std::string text2;
};

struct VideoChatJoinChannelRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  bool flag = false;  // travels as a property: tag 1 = "1" or "0"
  std::string text;
};

using VideoChatQueryLoseMemebersRequest = LoseMembersRequest;

// ---- replies ----

struct VideoChatStartResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  TextList list1, list2, list3, list4;
  IdMap id_map;
  std::string text1;
  std::string text2;  // only when bytes remain
};

using VideoChatKeepCallingResponse = KeepCallingReply;

struct VideoChatJoinChannelResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  std::string text1, text2, text3;
};

// ---- pushes ----

struct VideoChatStartNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0;
  uint8_t byte = 0;
  uint64_t channel_id = 0;
  std::string text1;
  uint64_t number2 = 0;
  TextList list1, list2, list3;
  IdMap id_map;
  std::string text2, text3;
  base::core::Property property;  // read, not handed on
  std::string text4;              // only when bytes remain
};

struct VideoChatCalleeAckNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string text;
  uint64_t channel_id = 0;
  uint8_t byte = 0;
  bool accept = false;
};

struct VideoChatHangupNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0;
  std::string text;
  uint64_t number2 = 0;
};

struct VideoChatControlNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string text;
  uint8_t control = 0;
  uint64_t number = 0;
};

using VideoChatCallEndNotifyResponse = PropertyPush;

struct VideoChatOlAckSyncNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  uint8_t byte1 = 0;
  bool flag = false;
  uint8_t byte2 = 0;
};

using VideoChatMemberJoinNotifyResponse = MemberJoinPush;

// ---- result parameters (reply-derived members only on 200) ----

struct VideoChatStartResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  int32_t byte = 0;  // the request's, widened
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  TextList list1, list2, list3, list4;
  IdMap id_map;
  TextList request_list;
  std::string text1, text2;
};

using VideoChatKeepCallingResParam = KeepCallingResParam;
using VideoChatCalleeAckResParam = CalleeAckResParam;
using VideoChatHangupResParam = ChannelResParam;

struct VideoChatCtrlResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  uint8_t control = 0;
};

using VideoChatValidateChannelidResParam = ChannelResParam;

struct VideoChatCreateChannelResParam : public CreateChannelResParam {
  uint64_t unused = 0;  // always 0
};

struct VideoChatJoinChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string channel_name;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  std::string text1, text2, text3;
};

using VideoChatLoseMembersResParam = LoseMembersResParam;

// ---- push parameters ----

struct VideoChatBeCalledParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0;
  int32_t byte = 0;
  uint64_t channel_id = 0;
  std::string text1;
  uint64_t number2 = 0;
  TextList list1, list2, list3;
  IdMap id_map;
  std::string text2, text3, text4;
};

struct VideoChatCalleeAckNotifyParam : public base::core::IAsynCallbackParam {
  std::string text;
  uint64_t channel_id = 0;
  uint8_t byte = 0;
  bool accept = false;
};

struct VideoChatHangupNotifyParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0;
  std::string text;
  uint64_t number2 = 0;
};

struct VideoChatCtrlNotifyParam : public base::core::IAsynCallbackParam {
  std::string text;
  int32_t control = 0;
  uint64_t number = 0;
};

using VideoChatNotifyCallNoticeParam = PropertyNotifyParam;

struct VideoChatNotifyOlAckSyncParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0, number2 = 0;
  uint8_t byte1 = 0;
  bool flag = false;
  uint8_t byte2 = 0;
};

using VideoChatMemberJoinNotifyParam = MemberJoinNotifyParam;

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_
