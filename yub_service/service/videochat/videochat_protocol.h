// Bodies and parameters of the video-call service (9), in the shapes of
// carried_protocol.h; those the data tunnel has too are carried_protocol.h's,
// named here as this service names them. Each codec lists its body's members
// in wire order. The service reads only the result code, the incoming call's
// channel id and what its operations take by name. Every other member is
// carried through unchanged, so it is named by its place, not by a meaning
// the server gives it.
#ifndef YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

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

// ---- 1: start a call ----

struct VideoChatStartMembers {
  VChatStartInfo info;
};
struct VideoChatStartRequest : public Sending<VideoChatStartMembers> {
  using Sending::Sending;
  // The start parameters' byte goes first on the wire.
  void marshal(nbase::Pack& pack) const override {
    PackMembers(pack, info.byte, info.text_list, info.text1, info.text2, info.property, info.text3);
  }
};

struct VideoChatStartReplyMembers {
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  TextList list1, list2, list3, list4;
  IdMap id_map;
  std::string text1;
  std::string text2;  // only when bytes remain
};
struct VideoChatStartResponse : public Carrying<VideoChatStartReplyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override;
};

struct VideoChatStartResParam : public base::core::IAsynCallbackParam, public VideoChatStartReplyMembers {
  int32_t res_code = 0;
  int32_t byte = 0;  // the request's, widened
  TextList request_list;
};
inline void Echo(const VideoChatStartRequest& request, VideoChatStartResParam& param) {
  std::tie(param.byte, param.request_list) = std::tie(request.info.byte, request.info.text_list);
}

// ---- 2: an incoming call ----

struct VideoChatBeCalledMembers {
  uint64_t number1 = 0;
  int32_t byte = 0;  // a u8 on the wire
  uint64_t channel_id = 0;
  std::string text1;
  uint64_t number2 = 0;
  TextList list1, list2, list3;
  IdMap id_map;
  std::string text2, text3;
  std::string text4;  // only when bytes remain
};
struct VideoChatStartNotifyResponse : public Carrying<VideoChatBeCalledMembers> {
  void unmarshal(const nbase::Unpack& unpack) override;
  base::core::Property property;  // read before text4, not handed on
};
using VideoChatBeCalledParam = CarriedParam<VideoChatBeCalledMembers>;

// ---- 3: keep calling ----

struct VideoChatKeepCallingMembers {
  uint8_t byte = 0;
  TextList text_list;
  uint64_t channel_id = 0;
};
struct VideoChatKeepCallingRequest : public Sending<VideoChatKeepCallingMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, byte, text_list, channel_id); }
};
using VideoChatKeepCallingResponse = KeepCallingReply;
using VideoChatKeepCallingResParam = KeepCallingResParam;

// ---- 4, 5: the callee's acknowledgement ----

struct VideoChatCalleeAckMembers {
  std::string text1;
  uint64_t channel_id = 0;
  uint8_t byte = 0;
  bool accept = false;
  std::string text2;
};
struct VideoChatCalleeAckRequest : public Sending<VideoChatCalleeAckMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, text1, channel_id, byte, accept, text2); }
};
using VideoChatCalleeAckResParam = CalleeAckResParam;

struct VideoChatCalleeAckNotifyMembers {
  std::string text;
  uint64_t channel_id = 0;
  uint8_t byte = 0;
  bool accept = false;
};
struct VideoChatCalleeAckNotifyResponse : public Carrying<VideoChatCalleeAckNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, text, channel_id, byte, accept); }
};
using VideoChatCalleeAckNotifyParam = CarriedParam<VideoChatCalleeAckNotifyMembers>;

// ---- 6, 7: hang up ----

using VideoChatHangupRequest = ChannelRequest;
using VideoChatHangupResParam = ChannelResParam;

struct VideoChatHangupNotifyMembers {
  uint64_t number1 = 0;
  std::string text;
  uint64_t number2 = 0;
};
struct VideoChatHangupNotifyResponse : public Carrying<VideoChatHangupNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, number1, text, number2); }
};
using VideoChatHangupNotifyParam = CarriedParam<VideoChatHangupNotifyMembers>;

// ---- 8, 9: control ----

struct VideoChatControlMembers {
  uint64_t channel_id = 0;
  uint8_t control = 0;
};
struct VideoChatControlRequest : public Sending<VideoChatControlMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_id, control); }
};

struct VideoChatCtrlResParam : public base::core::IAsynCallbackParam, public VideoChatControlMembers {
  int32_t res_code = 0;
};
inline void Echo(const VideoChatControlRequest& request, VideoChatCtrlResParam& param) {
  static_cast<VideoChatControlMembers&>(param) = request;
}

struct VideoChatCtrlNotifyMembers {
  std::string text;
  int32_t control = 0;  // a u8 on the wire
  uint64_t number = 0;
};
struct VideoChatControlNotifyResponse : public Carrying<VideoChatCtrlNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, text, WidenedByte{control}, number); }
};
using VideoChatCtrlNotifyParam = CarriedParam<VideoChatCtrlNotifyMembers>;

// ---- 10: validate a channel id ----

struct VideoChatValidateChannelidMembers {
  uint64_t channel_id = 0;
  std::string text;
};
struct VideoChatValidateChannelidRequest : public Sending<VideoChatValidateChannelidMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_id, text); }
};
using VideoChatValidateChannelidResParam = ChannelResParam;

// ---- 11, 12: the call notice and the online-ack sync ----

using VideoChatCallEndNotifyResponse = PropertyPush;
using VideoChatNotifyCallNoticeParam = PropertyNotifyParam;

struct VideoChatOlAckSyncNotifyMembers {
  uint64_t number1 = 0, number2 = 0;
  uint8_t byte1 = 0;
  bool flag = false;
  uint8_t byte2 = 0;
};
struct VideoChatOlAckSyncNotifyResponse : public Carrying<VideoChatOlAckSyncNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, number1, number2, byte1, flag, byte2); }
};
using VideoChatNotifyOlAckSyncParam = CarriedParam<VideoChatOlAckSyncNotifyMembers>;

// ---- 13: create a channel (reply: its id) ----

struct VideoChatCreateChannelMembers {
  std::string channel_name;
  std::string text1;
  bool flag = false;  // true exactly when the operation was given 1
  std::string text2;
};
struct VideoChatCreateChannelRequest : public Sending<VideoChatCreateChannelMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_name, text1, flag, text2); }
};

struct VideoChatCreateChannelResParam : public CreateChannelResParam {
  uint64_t unused = 0;  // always 0
};

// ---- 14, 15: join a channel ----

struct VideoChatJoinChannelMembers {
  std::string channel_name;
  bool flag = false;  // travels as a property: tag 1 = "1" or "0"
  std::string text;
};
struct VideoChatJoinChannelRequest : public Sending<VideoChatJoinChannelMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override;
};

struct VideoChatJoinChannelReplyMembers {
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  std::string text1, text2, text3;
};
struct VideoChatJoinChannelResponse : public Carrying<VideoChatJoinChannelReplyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override {
    UnpackMembers(unpack, number1, number2, id_map, text1, text2, text3);
  }
};
using VideoChatJoinChannelResParam = ChannelNameResParam<VideoChatJoinChannelReplyMembers>;

using VideoChatMemberJoinNotifyResponse = MemberJoinPush;
using VideoChatMemberJoinNotifyParam = MemberJoinNotifyParam;

// ---- 16: query lost members ----

using VideoChatQueryLoseMemebersRequest = LoseMembersRequest;
using VideoChatLoseMembersResParam = LoseMembersResParam;

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_
