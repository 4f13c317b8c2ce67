// Bodies and parameters of the data-tunnel service (11), in the shapes of
// carried_protocol.h; those the video call has too are carried_protocol.h's,
// named here as this service names them. Each codec lists its body's members
// in wire order. The service reads only the result code, the new tunnel's
// channel id and what its operations take by name. Every other member is
// carried through unchanged, so it is named by its place.
#ifndef YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_

#include <cstdint>
#include <string>
#include <tuple>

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

// ---- 1: create a tunnel ----

// The operation's second list goes first on the wire.
struct DataTunCreateMembers {
  TextList second_list;  // the operation's second list
  TextList first_list;   // its first list
  std::string text1, text2;
  base::core::Property property;
};
struct DataTunCreateRequest : public Sending<DataTunCreateMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override {
    PackMembers(pack, second_list, first_list, text1, text2, property);
  }
};

struct DataTunCreateReplyMembers {
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  PropertyList properties;
  TextList text_list;
  IdMap id_map;
  bool flag = false;
  std::string text;  // only when bytes remain
};
struct DataTunCreateResponse : public Carrying<DataTunCreateReplyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override;
};

struct DataTunCreateResParam : public base::core::IAsynCallbackParam, public DataTunCreateReplyMembers {
  int32_t res_code = 0;
  TextList request_second_list;  // the request's first member on the wire
  TextList request_first_list;
};
inline void Echo(const DataTunCreateRequest& request, DataTunCreateResParam& param) {
  std::tie(param.request_second_list, param.request_first_list) = std::tie(request.second_list, request.first_list);
}

// ---- 2: keep calling ----

struct DataTunKeepCallingMembers {
  TextList text_list;
  uint64_t channel_id = 0;
};
struct DataTunKeepCallingRequest : public Sending<DataTunKeepCallingMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, text_list, channel_id); }
};
using DataTunKeepCallingResponse = KeepCallingReply;
using DataTunKeepCallingResParam = KeepCallingResParam;

// ---- 3: a new tunnel ----

struct DataTunNewTunMembers {
  uint64_t number1 = 0;
  std::string text1;
  uint64_t number2 = 0;
  uint64_t channel_id = 0;
  PropertyList properties;
  IdMap id_map;
  bool flag = false;
  std::string text2, text3;
};
struct DataTunNewTunNotifyResponse : public Carrying<DataTunNewTunMembers> {
  void unmarshal(const nbase::Unpack& unpack) override {
    UnpackMembers(unpack, number1, text1, channel_id, properties, id_map, flag, text2, number2, text3, property);
  }
  base::core::Property property;  // read, not handed on
};
using DataTunNewTunParam = CarriedParam<DataTunNewTunMembers>;

// ---- 4, 5, 6: the callee's acknowledgement and the online-ack sync ----

struct DataTunCalleeAckMembers {
  uint64_t channel_id = 0;
  bool accept = false;
};
struct DataTunCalleeAckRequest : public Sending<DataTunCalleeAckMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_id, accept); }
};
using DataTunCalleeAckResParam = CalleeAckResParam;

// Handed on text first.
struct DataTunCalleeAckNotifyMembers {
  std::string text;
  uint64_t number = 0;
  bool accept = false;
};
struct DataTunCalleeAckNotifyResponse : public Carrying<DataTunCalleeAckNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, number, text, accept); }
};
using DataTunCalleeAckNotifyParam = CarriedParam<DataTunCalleeAckNotifyMembers>;

struct DataTunOlAckSyncNotifyMembers {
  uint64_t number1 = 0, number2 = 0;
  bool flag = false;
  base::core::Property property;
};
struct DataTunOlAckSyncNotifyResponse : public Carrying<DataTunOlAckSyncNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, number1, number2, flag, property); }
};
using DataTunNotifyOlAckSyncParam = CarriedParam<DataTunOlAckSyncNotifyMembers>;

// ---- 8, 9: close ----

using DataTunCloseRequest = ChannelRequest;
using DataTunCloseResParam = ChannelResParam;

struct DataTunCloseNotifyMembers {
  uint64_t number1 = 0, number2 = 0;
  std::string text;
};
struct DataTunCloseNotifyResponse : public Carrying<DataTunCloseNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, number1, number2, text); }
};
using DataTunCloseNotifyParam = CarriedParam<DataTunCloseNotifyMembers>;

// ---- 10, 11, 12: control, and a finished tunnel ----

struct DataTunControlMembers {
  uint64_t channel_id = 0;
  uint8_t byte = 0;  // always 0 from this side
  std::string data;
};
struct DataTunControlRequest : public Sending<DataTunControlMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_id, byte, data); }
};

// The request's byte is not carried.
struct DataTunCtrlResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  std::string data;
};
inline void Echo(const DataTunControlRequest& request, DataTunCtrlResParam& param) {
  std::tie(param.channel_id, param.data) = std::tie(request.channel_id, request.data);
}

struct DataTunCtrlNotifyMembers {
  std::string text1, text2;
  uint64_t number = 0;
};
struct DataTunControlNotifyResponse : public Carrying<DataTunCtrlNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, text1, byte, text2, number); }
  uint8_t byte = 0;  // read, not handed on
};
using DataTunCtrlNotifyParam = CarriedParam<DataTunCtrlNotifyMembers>;

using DataTunFinishNotifyResponse = PropertyPush;
using DataTunFinishNoticeParam = PropertyNotifyParam;

// ---- 13: create a channel (reply: its id) ----

struct DataTunCreateChannelMembers {
  std::string channel_name;
  std::string text;
};
struct DataTunCreateChannelRequest : public Sending<DataTunCreateChannelMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_name, text); }
};
using DataTunCreateChannelResParam = CreateChannelResParam;

// ---- 14, 15: join a channel ----

struct DataTunJoinChannelMembers {
  std::string channel_name;
};
struct DataTunJoinChannelRequest : public Sending<DataTunJoinChannelMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_name); }
};

struct DataTunJoinChannelReplyMembers {
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  base::core::Property property;
  std::string text;
};
struct DataTunJoinChannelResponse : public Carrying<DataTunJoinChannelReplyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, number1, number2, id_map, property, text); }
};
using DataTunJoinChannelResParam = ChannelNameResParam<DataTunJoinChannelReplyMembers>;

using DataTunMemberJoinNotifyResponse = MemberJoinPush;
using DataTunMemberJoinNotifyParam = MemberJoinNotifyParam;

// ---- 16: query lost members ----

using DataTunQueryLoseMemebersRequest = LoseMembersRequest;
using DataTunLoseMembersResParam = LoseMembersResParam;

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_
