// The bodies and parameters the video-call (9) and data-tunnel (11) services
// share, member for member. Bodies are plain members back to back in
// declaration order (no tags); each kind's own records and the names the two
// services give these are in their protocol headers.
#ifndef YUB_SERVICE_SERVICE_CARRIED_CARRIED_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_CARRIED_CARRIED_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/request/wire_containers.h"

namespace yub {
namespace service {

// A body the service writes and never reads.
struct CarriedRequest : public nbase::Marshallable {
  void unmarshal(const nbase::Unpack&) override {}
};
// A body the service reads and never writes.
struct CarriedReply : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
};

// ---- requests ----

// Hang-up or close: the call's channel id alone.
struct ChannelRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override { pack.push_uint64(channel_id); }
  uint64_t channel_id = 0;
};

struct LoseMembersRequest : public CarriedRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  NumberList member_ids;
};

// ---- replies ----

struct KeepCallingReply : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override { text_list = UnpackTextList(unpack); }
  TextList text_list;
};

// The create-channel reply: one number, the new channel's id.
struct ChannelIdReply : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override { channel_id = unpack.pop_uint64(); }
  uint64_t channel_id = 0;
};

// ---- pushes ----

struct MemberJoinPush : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number = 0;
  IdMap id_map;
};

// A call notice or a finished tunnel: the whole body is one property.
struct PropertyPush : public CarriedReply {
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }
  base::core::Property property;
};

// ---- result parameters (reply-derived members only on 200) ----

struct KeepCallingResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  TextList text_list;
};

struct CalleeAckResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  bool accept = false;
};

// The code and the channel id sent.
struct ChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
};

struct CreateChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string channel_name;
  uint64_t channel_id = 0;
};

struct LoseMembersResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
};

// ---- push parameters ----

struct MemberJoinNotifyParam : public base::core::IAsynCallbackParam {
  uint64_t number = 0;
  IdMap id_map;
};

struct PropertyNotifyParam : public base::core::IAsynCallbackParam {
  base::core::Property property;
};

MemberJoinNotifyParam MemberJoinParam(MemberJoinPush& push);
PropertyNotifyParam PropertyParam(PropertyPush& push);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_CARRIED_CARRIED_PROTOCOL_H_
