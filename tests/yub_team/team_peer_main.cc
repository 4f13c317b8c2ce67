// Another client of the IM library in its own process, for the team suites:
// yub_team_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN. Prints "logged-in" once
// logged in, then one line per notice: "event <id> <tid>" (team events),
// "receive <client_msg_id> <msg_type>" (every received message, alone or in
// a batch), "opt <code>". Reads commands from standard input:
//   members TID   -> "members TID a,b,c" (valid members in the local store)
//   fetch TID     -> "fetched TID <code>" once the member list changed since
//                    the stored one has been fetched and stored
//   valid TID     -> "valid TID <member_valid>" (the local team record)
//   send TID ID   -> sends a text message to the team
//   member TID ACC -> "member TID ACC <type>|<nick>|<mute>" (the local record)
//   info TID      -> "info TID <name>|<mute type>|<owner>" (the local record)
//   apply TID | invite TID ACC | pass TID ACC
//                 -> the team operation through the C interface, answered as
//                    "answer <notification id> <code>"
//   leave TID | quit
//   ackread TID ID [MSG] -> sends a read receipt for the stored message ID
//                    (and the message JSON MSG, without spaces, beside it):
//                    "acked <code> <result JSON>"
// System messages print as "sysmsg <type> <team id> <from> <attachment>".
// Each team command prefixed "s" (smembers, sfetch, svalid, sleave, ssend,
// sapply, sinvite) does the same for a super team, answered with the prefix
// (sapply and sinvite through the super-team C functions, answered as
// "answer <notification id> <code>"); super-team events print
// "sevent <id> <tid>".
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/core/property.h"
#include "base/time/time.h"
#include "support/yub/peer_program.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_team.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/team_service_interface.h"

using testing_support::PeerPrint;

namespace {

void PrintReceived(const Json::Value& msg) {
  const Json::Value& content = msg.isMember("content") ? msg["content"] : msg;
  PeerPrint("receive " + content["client_msg_id"].asString(), std::to_string(content["msg_type"].asInt()).c_str());
}

std::string Members(yub::service::ITeamService* team, const std::string& tid) {
  std::list<std::string> accids;
  if (team)
    team->GetTeamUsers(tid, accids, false);
  accids.sort();
  std::string joined;
  for (const std::string& accid : accids)
    joined += (joined.empty() ? "" : ",") + accid;
  return joined;
}

std::string MemberRecord(const std::string& tid, const std::string& accid) {
  base::core::Property member;
  auto* service = yub::service::GetTeamService();
  if (!service || !service->GetTeamUserInfo(tid, accid, member))
    return "none";
  return member.get_string(4) + "|" + member.get_string(5) + "|" + member.get_string(13);
}

std::string TeamRecord(const std::string& tid) {
  base::core::Property team;
  auto* service = yub::service::GetTeamService();
  if (!service || !service->GetTeamInfo(tid, team))
    return "none";
  return team.get_string(3) + "|" + team.get_string(101) + "|" + team.get_string(5);
}

void PrintAnswer(int code, int id, const char*, const char*, const char*, const void*) {
  PeerPrint("answer " + std::to_string(id), std::to_string(code).c_str());
}

std::string MemberValid(yub::service::ITeamService* service, const std::string& tid) {
  base::core::Property team;
  if (!service || !service->GetTeamInfo(tid, team))
    return "none";
  return team.get_string(13);
}

// The stored message `client_msg_id` (and `extra`, a message JSON text)
// acknowledged as read through the C interface.
void AckRead(const std::string& tid, const std::string& client_msg_id, const std::string& extra) {
  struct Call {
    std::string tid;
    std::string extra;
  };
  yub_msglog_query_msg_by_id_async(
      client_msg_id.c_str(), nullptr,
      [](int, const char*, const char* result, const char*, const void* user_data) {
        std::unique_ptr<Call> call(static_cast<Call*>(const_cast<void*>(user_data)));
        Json::Value msgs(Json::arrayValue);
        Json::Value msg;
        if (result && Json::Reader().parse(result, msg))
          msgs.append(msg);
        if (!call->extra.empty() && Json::Reader().parse(call->extra, msg))
          msgs.append(msg);
        yub_team_msg_ack_read(
            call->tid.c_str(), Json::FastWriter().write(msgs).c_str(), nullptr,
            [](int code, int, const char*, const char* result, const char*, const void*) {
              PeerPrint("acked " + std::to_string(code), result);
            },
            nullptr);
      },
      new Call{tid, extra});
}

}  // namespace

int main(int argc, char** argv) {
  if (const int failed = testing_support::PeerStart(argc, argv))
    return failed;
  // The sync follows the login at once, as the suites' own library does.
  yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
  yub::Timing().sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
  yub::service::SuperTeamService::SetMemberListAnswerDelay(base::TimeDelta::FromMilliseconds(10));
  yub_team_reg_team_event_cb(
      nullptr,
      [](int, int id, const char* tid, const char*, const char*, const void*) {
        PeerPrint("event " + std::to_string(id), tid);
      },
      nullptr);
  yub_talk_reg_receive_cb(
      nullptr,
      [](const char* json, const char*, const void*) {
        Json::Value msg;
        if (Json::Reader().parse(json, msg))
          PrintReceived(msg);
      },
      nullptr);
  yub_talk_reg_receive_msgs_cb(
      nullptr,
      [](const char* json, const char*, const void*) {
        Json::Value msgs;
        if (Json::Reader().parse(json, msgs))
          for (const Json::Value& msg : msgs)
            PrintReceived(msg);
      },
      nullptr);
  yub_sysmsg_reg_sysmsg_cb(
      nullptr,
      [](const char* json, const char*, const void*) {
        Json::Value msg;
        if (!Json::Reader().parse(json, msg))
          return;
        const Json::Value& content = msg["content"];
        PeerPrint("sysmsg " + std::to_string(content["msg_type"].asInt()) + " " + content["to_account"].asString(),
                  (content["from_account"].asString() + " " + content["attach"].asString()).c_str());
      },
      nullptr);
  // Recall notices: "recall <code> <recalled message's client id>".
  yub_talk_reg_recall_msg_cb(
      nullptr,
      [](int code, const char* result, const char*, const void*) {
        Json::Value notices;
        if (!Json::Reader().parse(result ? result : "", notices))
          return;
        for (const Json::Value& notice : notices)
          PeerPrint("recall " + std::to_string(code), notice["msg_id"].asString().c_str());
      },
      nullptr);
  testing_support::PeerLogin(argv, "logged-in", [] {
    if (auto* super_team = yub::service::GetSuperTeamService())
      super_team->RegisterTeamEventCb([](base::core::IAsynCallbackParam* param) {
        auto* event = static_cast<yub::service::TeamEventParam*>(param);
        PeerPrint("sevent " + std::to_string(event->notification_id), event->tid.c_str());
      });
  });
  return testing_support::PeerServe([](const std::string& line) {
    std::istringstream words(line);
    std::string command, tid, id;
    words >> command >> tid >> id;
    yub::service::ITeamService* team = yub::service::GetTeamService();
    std::string kind;
    if (command.size() > 1 && command[0] == 's' && command != "send") {
      team = yub::service::GetSuperTeamService();
      kind = "s";
      command = command.substr(1);
    }
    if (command == "members") {
      PeerPrint(kind + "members " + tid, Members(team, tid).c_str());
    } else if (command == "fetch") {
      if (!team)
        return PeerPrint(kind + "fetched " + tid, "20001");
      yub::service::GetTeamUserListExParam ex;
      ex.list_timetag = team->GetTimetagForTeamUserList(tid, false);
      team->Invoke_GetTeamUserList(tid, team->GetTimetagForTeamUserList(tid, true), ex,
                                   [tid, kind](base::core::IAsynCallbackParam* param) {
                                     auto* answer = static_cast<
                                         yub::service::TGetTeamUsersExParam<yub::service::TeamMemberListCallback>*>(
                                         param);
                                     PeerPrint(kind + "fetched " + tid, std::to_string(answer->code).c_str());
                                   },
                                   nullptr);
    } else if (command == "member") {
      PeerPrint("member " + tid + " " + id, MemberRecord(tid, id).c_str());
    } else if (command == "info") {
      PeerPrint("info " + tid, TeamRecord(tid).c_str());
    } else if (command == "apply") {
      if (kind.empty())
        yub_team_apply_join_async(tid.c_str(), "let me in", nullptr, PrintAnswer, nullptr);
      else
        yub_super_team_apply_join_async(tid.c_str(), "let me in", nullptr, PrintAnswer, nullptr);
    } else if (command == "invite") {
      const std::string ids = "[\"" + id + "\"]";
      if (kind.empty())
        yub_team_invite_async(tid.c_str(), ids.c_str(), "join us", nullptr, PrintAnswer, nullptr);
      else
        yub_super_team_invite_async(tid.c_str(), ids.c_str(), nullptr, PrintAnswer, nullptr);
    } else if (command == "pass") {
      yub_team_pass_join_apply_async(tid.c_str(), id.c_str(), nullptr, PrintAnswer, nullptr);
    } else if (command == "valid") {
      PeerPrint(kind + "valid " + tid, MemberValid(team, tid).c_str());
    } else if (command == "send") {
      Json::Value msg;
      msg["msg_type"] = 0;
      msg["to_type"] = kind.empty() ? 1 : 5;
      msg["to_accid"] = tid;
      msg["client_msg_id"] = id;
      msg["msg_body"] = "hello team";
      yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
    } else if (command == "ackread") {
      std::string extra;
      words >> extra;
      AckRead(tid, id, extra);
    } else if (command == "leave") {
      if (team)
        team->Invoke_LeaveTeam(
            tid,
            [](base::core::IAsynCallbackParam* param) {
              PeerPrint("opt", std::to_string(static_cast<yub::service::TeamOperateParam*>(param)->code).c_str());
            },
            nullptr);
    }
  });
}
