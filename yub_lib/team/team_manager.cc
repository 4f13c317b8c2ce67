/*
 * Supplies the settings of plain teams and routes each team result to a single receiver. A result
 * that brings its own callback goes there and nowhere else; otherwise it goes to the registered
 * slot, and a log line is written when running the slot reports false. Unrequested events enter
 * without a callback, so they take the second way.
 */
#include "yub_lib/team/team_manager.h"

#include <memory>

#include "core/core/held_service.h"
#include "extension/log/log.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

const TeamKind& PlainTeams() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const TeamKind& kind = *new TeamKind{
      [] { return base::core::HoldServiceOf<service::ITeamService>(service::IYubCore_Get()); },
      [] { return TeamManager::GetInstance(); },
      "1",
      service::kNotificationIdTeamInvite,
      service::kNotificationIdTeamKick,
      service::kNotificationIdTeamLeave,
      service::kNotificationIdTeamUpdate,
      false,
      true,
      true,
      "Team",
      "[TeamManager]",
      "team",
      "Team",
      "team"};
  return kind;
}

void TeamManager::RunTeamEventCb(int32_t code, int32_t notification_id, const std::string& tid,
                                 const std::string& result, const std::string& json_ext,
                                 const service::TeamEventResultCallback& callback) {
  if (callback) {
    // This receiver takes ownership of its three texts, so each is a fresh copy; the slot is
    // handed the originals.
    callback(code, notification_id, std::make_unique<std::string>(tid), std::make_unique<std::string>(result),
             std::make_unique<std::string>(json_ext));
    return;
  }
  if (!team_event_cb_.Run(code, notification_id, tid, result, json_ext))
    YLOG_APP("{0} RunTeamEventCb Null id:{1} error:{2}") << kind_.event_log << notification_id << code;
}

void TeamManager::InvokeTeamEventCb(base::core::IAsynCallbackParam* param) {
  // The cast is unchecked: `param` must be null or really a TeamEventParam.
  auto* event = static_cast<service::TeamEventParam*>(param);
  if (!event)
    return;
  RunTeamEventCb(event->code, event->notification_id, event->tid, event->result, std::string(), nullptr);
}

}  // namespace yub
