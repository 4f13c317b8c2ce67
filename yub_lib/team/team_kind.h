// What tells the host's side of teams (service 8) from that of super teams
// (service 21), which share every step: the service that answers, the ids
// of the four operations whose ids differ, the input rules a super team adds,
// the session type of its messages, and the words of the log lines. Constant
// data; any thread.
#ifndef YUB_LIB_TEAM_TEAM_KIND_H_
#define YUB_LIB_TEAM_TEAM_KIND_H_

#include "core/core/held_service.h"
#include "yub_service/service/team/team_records.h"
#include "yub_service/service/team/team_service_interface.h"

namespace yub {

class TeamManager;

struct TeamKind {
  // The service of this kind on core 0, held, as the host's and the store's
  // threads use it while a logout may take it down; empty while logged out.
  base::core::HeldService<service::ITeamService> (*teams)();
  // The manager whose event road reports this kind's results.
  TeamManager* (*manager)();
  // The session type of the kind's messages in the history.
  const char* session_type;
  service::NotificationId invite_id;
  service::NotificationId kick_id;
  service::NotificationId leave_id;
  service::NotificationId update_id;
  // Invitation texts, applications and reasons longer than a frame body may
  // carry are refused before they are sent.
  bool limits_texts;
  // The whole-team mute reports {"mute_all": type}; else null.
  bool mute_reports_type;
  // An information update takes every setting; else only name, intro,
  // announcement, join mode, custom, icon and be-invited mode.
  bool updates_all_settings;
  // Words of the log lines: the event road's ("Team"), the manager's
  // ("[TeamManager]"), the kind as a phrase ("team", "Team") and as a list
  // ("team").
  const char* event_log;
  const char* manager_log;
  const char* lower;
  const char* upper;
  const char* listed;
};

// Teams of service 8.
const TeamKind& PlainTeams();

}  // namespace yub

#endif  // YUB_LIB_TEAM_TEAM_KIND_H_
