// Bodies and parameters of the video-call service (9). Bodies are plain
// members back to back in declaration order (no tags); the service reads only
// the result code, the incoming call's channel id and what its operations take
// by name. Every other member is carried through unchanged, so it is named by
// its place, not by a meaning the server gives it.
#ifndef YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/request/wire_containers.h"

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

// A body the service writes and never reads.
struct VChatRequest : public nbase::Marshallable {
  void unmarshal(const nbase::Unpack&) override {}
};
// A body the service reads and never writes.
struct VChatResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
};

// ---- requests ----

struct VideoChatStartRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  VChatStartInfo info;  // its byte goes first on the wire
};

struct VideoChatKeepCallingRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  uint8_t byte = 0;
  TextList text_list;
  uint64_t channel_id = 0;
};

struct VideoChatCalleeAckRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string text1;
  uint64_t channel_id = 0;
  uint8_t byte = 0;
  bool accept = false;
  std::string text2;
};

struct VideoChatHangupRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override { pack.push_uint64(channel_id); }
  uint64_t channel_id = 0;
};

struct VideoChatControlRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  uint8_t control = 0;
};

struct VideoChatValidateChannelidRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  std::string text;
};

struct VideoChatCreateChannelRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  std::string text1;
  bool flag = false;  // true exactly when the operation was given 1
  std::string text2;
};

struct VideoChatJoinChannelRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  bool flag = false;  // travels as a property: tag 1 = "1" or "0"
  std::string text;
};

struct VideoChatQueryLoseMemebersRequest : public VChatRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  NumberList member_ids;
};

// ---- replies ----

struct VideoChatStartResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  TextList list1, list2, list3, list4;
  IdMap id_map;
  std::string text1;
  std::string text2;  // only when bytes remain
};

struct VideoChatKeepCallingResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override { text_list = UnpackTextList(unpack); }
  TextList text_list;
};

// The create-channel reply: one number, the new channel's id.
struct VideoChatChannelIdResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override { channel_id = unpack.pop_uint64(); }
  uint64_t channel_id = 0;
};

struct VideoChatJoinChannelResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  std::string text1, text2, text3;
};

// ---- pushes ----

struct VideoChatStartNotifyResponse : public VChatResponse {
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

struct VideoChatCalleeAckNotifyResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string text;
  uint64_t channel_id = 0;
  uint8_t byte = 0;
  bool accept = false;
};

struct VideoChatHangupNotifyResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0;
  std::string text;
  uint64_t number2 = 0;
};

struct VideoChatControlNotifyResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string text;
  uint8_t control = 0;
  uint64_t number = 0;
};

struct VideoChatCallEndNotifyResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }
  base::core::Property property;
};

struct VideoChatOlAckSyncNotifyResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  uint8_t byte1 = 0;
  bool flag = false;
  uint8_t byte2 = 0;
};

struct VideoChatMemberJoinNotifyResponse : public VChatResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number = 0;
  IdMap id_map;
};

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

struct VideoChatKeepCallingResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  TextList text_list;
};

struct VideoChatCalleeAckResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  bool accept = false;
};

// Hang-up and validate: the code and the channel id sent.
struct VideoChatChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
};
using VideoChatHangupResParam = VideoChatChannelResParam;
using VideoChatValidateChannelidResParam = VideoChatChannelResParam;

struct VideoChatCtrlResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  uint8_t control = 0;
};

struct VideoChatCreateChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string channel_name;
  uint64_t channel_id = 0;
  uint64_t unused = 0;  // always 0
};

struct VideoChatJoinChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string channel_name;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  std::string text1, text2, text3;
};

struct VideoChatLoseMembersResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
};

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

struct VideoChatNotifyCallNoticeParam : public base::core::IAsynCallbackParam {
  base::core::Property property;
};

struct VideoChatNotifyOlAckSyncParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0, number2 = 0;
  uint8_t byte1 = 0;
  bool flag = false;
  uint8_t byte2 = 0;
};

struct VideoChatMemberJoinNotifyParam : public base::core::IAsynCallbackParam {
  uint64_t number = 0;
  IdMap id_map;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_PROTOCOL_H_
