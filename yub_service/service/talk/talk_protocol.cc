/*
 * Picks the service and command for a session type and prepares the message copy sent there. The
 * route comes first, since its service id decides whether the team rules touch the copy.
 */
#include "yub_service/service/talk/talk_protocol.h"

#include "core/core/service_id.h"

namespace yub {
namespace service {

const char kForcePushAll[] = "#%@all@%#";

TalkRoute RouteForSessionType(const std::string& to_type) {
  if (to_type == "0")
    return {true, base::core::SVID_YUB_TALK, kTalkCidSendMsg};
  if (to_type == "1")
    return {true, base::core::SVID_YUB_TEAM, kTeamCidSendMsg};
  if (to_type == "5")
    return {true, base::core::SVID_YUB_SUPER_TEAM, kTeamCidSendMsg};
  return {};
}

base::core::Property PrepareSendBody(const base::core::Property& msg, const TalkRoute& route, bool team_msg_ack) {
  base::core::Property body = msg;
  // Super-team messages return here too, so they keep their ack flag even with team_msg_ack off.
  if (route.sid != base::core::SVID_YUB_TEAM)
    return body;
  if (!team_msg_ack)
    body.erase(kTalkTagTeamMsgAck);
  // A list the caller filled is kept.
  if (body.get_int32(kTalkTagIsForcePush) == 1 && body.get_string(kTalkTagForcePushList).empty())
    body.put_string(kTalkTagForcePushList, kForcePushAll);
  return body;
}

}  // namespace service
}  // namespace yub
