// The wire side of sending on the talk service: routes by session type, the
// request body, the ack parameter and the copy rules a team message obeys.
// Pure data and functions; any thread.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/service/talk/talk_tags.h"

namespace yub {
namespace service {

// Command ids of service 7 on the sending road.
enum TalkCommand : uint8_t {
  kTalkCidSendMsg = 1,
  kTalkCidReceiveMsg = 2,
  kTalkCidSendCustomizedMsg = 7,
  kTalkCidReceiveSyncMsg = 101,
  kTalkCidReceiveLeaveMsgs = 200,
  kTalkCidReceiveRoamMsgs = 203,
  kTalkCidReceiveRoamMsgs2 = 207,
};
// Command id of a message send (and its ack) on the team and super-team services.
constexpr uint8_t kTeamCidSendMsg = 2;

// Where a message of one session type goes. `valid` is false for a type the
// service does not send.
struct TalkRoute {
  bool valid = false;
  uint16_t sid = 0;
  uint8_t cid = 0;
};
TalkRoute RouteForSessionType(const std::string& to_type);

// The force-push list meaning every member of the team.
extern const char kForcePushAll[];

// The copy of a message that goes on the wire for `route`: a team message
// drops its read-ack flag unless `team_msg_ack` is on, and a forced push with
// no list is pushed to every member. Other routes go out unchanged.
base::core::Property PrepareSendBody(const base::core::Property& msg, const TalkRoute& route, bool team_msg_ack);

// One message Property as a request body; it owns its copy.
class TalkMsgRequest : public nbase::Marshallable {
 public:
  explicit TalkMsgRequest(base::core::Property msg_in) : msg(std::move(msg_in)) {}
  void marshal(nbase::Pack& pack) const override { msg.marshal(pack); }
  void unmarshal(const nbase::Unpack&) override {}

  base::core::Property msg;
};

// The acknowledgement of a message or notification send, or its expiry.
class SendMsgAckParam : public base::core::IAsynCallbackParam {
 public:
  uint16_t serial = 0;
  base::core::Property body;
  int32_t res_code = 0;
  std::string client_msg_id;
  uint64_t server_msg_id = 0;
  std::string talk_id;
  uint64_t msg_timetag = 0;
  bool update_msglog = true;
};

// The server's code for a message it refused, which the sending road acts on.
enum TalkResultCode : int32_t {
  kTalkResultRefused = 7101,
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_PROTOCOL_H_
