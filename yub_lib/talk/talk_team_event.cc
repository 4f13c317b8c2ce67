#include "yub_lib/talk/talk_team_event.h"

#include <json/value.h>

#include <utility>

#include "core/core/result_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/team/team_manager.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/team/team_callback_param.h"

namespace yub {

TeamMsgUnreadCount TeamMsgUnreadCount::OfMessage(const base::core::Property& msg) {
  // Most messages carry no count: the talk id is looked up only for those that do.
  if (msg.get_string(kTalkTagToType) != "1" || !msg.has_tag(kTalkTagTeamMsgUnreadCount))
    return TeamMsgUnreadCount();
  return OfAck(msg, service::GetTalkId(msg), msg.get_string(kTalkTagClientMsgId));
}

TeamMsgUnreadCount TeamMsgUnreadCount::OfAck(const base::core::Property& body, const std::string& tid,
                                             const std::string& client_msg_id) {
  TeamMsgUnreadCount unread;
  unread.present_ = body.get_uint32(kTalkTagTeamMsgUnreadCount, unread.count_);
  if (unread.present_) {
    unread.tid_ = tid;
    unread.client_msg_id_ = client_msg_id;
  }
  return unread;
}

void TeamMsgUnreadCount::Raise() const {
  if (!present_)
    return;
  Json::Value message(Json::objectValue);
  message["client_msg_id"] = client_msg_id_;
  message["count"] = Json::UInt(count_);
  Json::Value data(Json::arrayValue);
  data.append(std::move(message));

  service::TeamEventParam event;
  event.code = base::core::ResultOk;
  event.tid = tid_;
  event.notification_id = service::kNotificationIdTeamMsgAck;
  event.result = AssembleNotificationData(service::kNotificationIdTeamMsgAck, data);
  TeamManager::GetInstance()->InvokeTeamEventCb(&event);
}

}  // namespace yub
