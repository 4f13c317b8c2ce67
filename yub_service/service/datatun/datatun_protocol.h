// Bodies and parameters of the data-tunnel service (11). Bodies are plain
// members back to back (no tags); those the video call has too are
// carried_protocol.h's, named here as this service names them. The service
// reads only the result code, the new tunnel's channel id and what its
// operations take by name. Every other member is carried through unchanged, so
// it is named by its place.
#ifndef YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/request/wire_containers.h"
#include "yub_service/service/carried/carried_protocol.h"

namespace yub {
namespace service {

enum DataTunCommand : uint8_t {
  kDataTunCidCreate = 1,
  kDataTunCidKeepCalling = 2,
  kDataTunCidNewTunNotify = 3,  // push
  kDataTunCidCalleeAck = 4,
  kDataTunCidCalleeAckNotify = 5,  // push
  kDataTunCidOlAckSyncNotify = 6,  // push
  kDataTunCidClose = 8,
  kDataTunCidCloseNotify = 9,  // push
  kDataTunCidControl = 10,
  kDataTunCidControlNotify = 11,    // push
  kDataTunCidTunFinishNotify = 12,  // push
  kDataTunCidCreateChannel = 13,
  kDataTunCidJoinChannel = 14,
  kDataTunCidMemberJoinNotify = 15,  // push
  kDataTunCidLoseMembers = 16,
};

// ---- requests ----

// The create operation's second list goes first on the wire.
struct DataTunCreateRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  TextList second_list;  // the operation's second list
  TextList first_list;   // its first list
  std::string text1, text2;
  base::core::Property property;
};

struct DataTunKeepCallingRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  TextList text_list;
  uint64_t channel_id = 0;
};

struct DataTunCalleeAckRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  bool accept = false;
};

using DataTunCloseRequest = ChannelRequest;

struct DataTunControlRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  uint8_t byte = 0;  // always 0 from this side
  std::string data;
};

struct DataTunCreateChannelRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  std::string text;
};

struct DataTunJoinChannelRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override { pack.push_varstr(channel_name); }
  std::string channel_name;
};

using DataTunQueryLoseMemebersRequest = LoseMembersRequest;

// ---- replies ----

struct DataTunCreateResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  PropertyList properties;
  TextList text_list;
  IdMap id_map;
  bool flag = false;
  std::string text;  // only when bytes remain
};

using DataTunKeepCallingResponse = KeepCallingReply;

struct DataTunJoinChannelResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  base::core::Property property;
  std::string text;
};

// ---- pushes ----

// On the wire: number1, text1, channel_id, properties, id_map, flag, text2,
// number2, text3, property.
struct DataTunNewTunNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0;
  std::string text1;
  uint64_t number2 = 0;
  uint64_t channel_id = 0;
  PropertyList properties;
  IdMap id_map;
  bool flag = false;
  std::string text2, text3;
  base::core::Property property;  // read, not handed on
};

struct DataTunCalleeAckNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number = 0;
  std::string text;
  bool accept = false;
};

struct DataTunOlAckSyncNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  bool flag = false;
  base::core::Property property;
};

struct DataTunCloseNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  std::string text;
};

// On the wire: text1, byte, text2, number.
struct DataTunControlNotifyResponse : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string text1, text2;
  uint8_t byte = 0;  // read, not handed on
  uint64_t number = 0;
};

using DataTunFinishNotifyResponse = PropertyPush;
using DataTunMemberJoinNotifyResponse = MemberJoinPush;

// ---- result parameters (reply-derived members only on 200) ----

struct DataTunCreateResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  TextList request_second_list;  // the request's first member on the wire
  PropertyList properties;
  TextList text_list;
  IdMap id_map;
  TextList request_first_list;
  bool flag = false;
  std::string text;
};

using DataTunKeepCallingResParam = KeepCallingResParam;
using DataTunCalleeAckResParam = CalleeAckResParam;
using DataTunCloseResParam = ChannelResParam;

struct DataTunCtrlResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  std::string data;
};

using DataTunCreateChannelResParam = CreateChannelResParam;

struct DataTunJoinChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string channel_name;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  base::core::Property property;
  std::string text;
};

using DataTunLoseMembersResParam = LoseMembersResParam;

// ---- push parameters ----

struct DataTunNewTunParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0;
  std::string text1;
  uint64_t number2 = 0;
  uint64_t channel_id = 0;
  PropertyList properties;
  IdMap id_map;
  bool flag = false;
  std::string text2, text3;
};

struct DataTunCalleeAckNotifyParam : public base::core::IAsynCallbackParam {
  std::string text;
  uint64_t number = 0;
  bool accept = false;
};

struct DataTunNotifyOlAckSyncParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0, number2 = 0;
  bool flag = false;
  base::core::Property property;
};

struct DataTunCloseNotifyParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0, number2 = 0;
  std::string text;
};

struct DataTunCtrlNotifyParam : public base::core::IAsynCallbackParam {
  std::string text1, text2;
  uint64_t number = 0;
};

using DataTunFinishNoticeParam = PropertyNotifyParam;
using DataTunMemberJoinNotifyParam = MemberJoinNotifyParam;

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_
