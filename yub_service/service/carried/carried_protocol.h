// The shapes of the bodies and parameters of the services that carry
// requests and pushes through unchanged (video call, data tunnel), and what
// both kinds have member for member. Bodies are plain members back to back
// (no tags); each body's codec lists its members in wire order.
//
// What a body carries is a plain structure of members (…Members). A request
// is Sending<Members>; a reply or push is Carrying<Members> and is handed on
// as a parameter that has the same members (CarriedParam<Members>, or a result
// parameter deriving from them beside its result code and what it echoes of
// its request), so nothing is copied member by member.
#ifndef YUB_SERVICE_SERVICE_CARRIED_CARRIED_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_CARRIED_CARRIED_PROTOCOL_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/request/wire_containers.h"

namespace yub {
namespace service {

// A body the service writes and never reads, made of `Members`:
//   SendCommand(FROM_HERE, this, kHangup, VideoChatHangupRequest({channel_id}), cb);
template <typename Members>
struct Sending : public nbase::Marshallable, public Members {
  Sending() = default;
  explicit Sending(Members members) : Members(std::move(members)) {}
  void unmarshal(const nbase::Unpack&) override {}
};

// A body the service reads and never writes, carrying `Members` through.
template <typename Members>
struct Carrying : public nbase::Marshallable, public Members {
  using Carried = Members;
  void marshal(nbase::Pack&) const override {}
};

// What a push hands on: the members it carried.
template <typename Members>
struct CarriedParam : public base::core::IAsynCallbackParam, public Members {};

// ---- requests ----

struct ChannelMembers {
  uint64_t channel_id = 0;
};
// Hang-up or close.
struct ChannelRequest : public Sending<ChannelMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_id); }
};

struct LoseMembersMembers {
  std::string channel_name;
  NumberList member_ids;
};
struct LoseMembersRequest : public Sending<LoseMembersMembers> {
  using Sending::Sending;
  void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_name, member_ids); }
};

// ---- replies ----

struct KeepCallingReplyMembers {
  TextList text_list;
};
struct KeepCallingReply : public Carrying<KeepCallingReplyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, text_list); }
};

// The create-channel reply: the new channel's id.
struct ChannelIdReply : public Carrying<ChannelMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, channel_id); }
};

// ---- pushes ----

struct MemberJoinNotifyMembers {
  uint64_t number = 0;
  IdMap id_map;
};
struct MemberJoinPush : public Carrying<MemberJoinNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, number, id_map); }
};

// A call notice or a finished tunnel: the whole body is one property.
struct PropertyNotifyMembers {
  base::core::Property property;
};
struct PropertyPush : public Carrying<PropertyNotifyMembers> {
  void unmarshal(const nbase::Unpack& unpack) override { UnpackMembers(unpack, property); }
};

// ---- result parameters: the code, what they echo of the request (Echo),
// and, only on 200, the reply's members ----

struct ChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
};
template <typename Request>
void Echo(const Request& request, ChannelResParam& param) {
  param.channel_id = request.channel_id;
}

struct KeepCallingResParam : public base::core::IAsynCallbackParam, public KeepCallingReplyMembers {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
};
template <typename Request>
void Echo(const Request& request, KeepCallingResParam& param) {
  param.channel_id = request.channel_id;
}

struct CalleeAckResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  bool accept = false;
};
template <typename Request>
void Echo(const Request& request, CalleeAckResParam& param) {
  std::tie(param.channel_id, param.accept) = std::tie(request.channel_id, request.accept);
}

// Create-channel and join-channel: the channel's name, and what the reply
// `Members` says of it.
template <typename Members>
struct ChannelNameResParam : public base::core::IAsynCallbackParam, public Members {
  int32_t res_code = 0;
  std::string channel_name;
};
template <typename Request, typename Members>
void Echo(const Request& request, ChannelNameResParam<Members>& param) {
  param.channel_name = request.channel_name;
}
using CreateChannelResParam = ChannelNameResParam<ChannelMembers>;

struct LoseMembersResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
};
inline void Echo(const LoseMembersRequest&, LoseMembersResParam&) {}

// ---- push parameters ----

using MemberJoinNotifyParam = CarriedParam<MemberJoinNotifyMembers>;
using PropertyNotifyParam = CarriedParam<PropertyNotifyMembers>;

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_CARRIED_CARRIED_PROTOCOL_H_
