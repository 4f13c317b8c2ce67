// The team family: each function is one row of the C adaptor around one
// operation of the team manager, its queries or its read receipts.
#include "yub_sdk/yub_team.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/team/team_manager.h"
#include "yub_lib/team/team_queries.h"
#include "yub_lib/team/team_receipts.h"

namespace {

using TeamText = const std::unique_ptr<std::string>&;
using yub::capi::Str;

yub::TeamManager* Teams() { return yub::TeamManager::GetInstance(); }

// The result of one team operation, for the host's team-event callback.
yub::TeamManager::OperationCallback TeamEvent(yub_team_event_cb_func cb, const void* user_data) {
  // Every operation makes its own binding, so two calls running at once each keep their own cb and
  // user_data. In the delivery line {0} is the first int32 and {1} the second. The three texts
  // arrive as references to unique_ptr and may therefore be null, which the binding has to turn
  // into something the host can take.
  return yub::capi::BindResult<int32_t, int32_t, TeamText, TeamText, TeamText>(
      "[api]team.invoke initiative team event cb({0}), id:{1}", cb, user_data);
}

yub::TeamQueries* Queries() { return yub::TeamQueries::GetInstance(); }

// The invitors as the host reads them: [{account: invitor}, ...] in account
// order, null when there are none.
struct InvitorList : yub::capi::HostShape {
  // The constructor is implicit on purpose: the invitor query names InvitorList as an argument
  // type of its binding, and the manager's map is converted when the result is delivered.
  InvitorList(const std::unique_ptr<std::map<std::string, std::string>>& invitors) {  // NOLINT: manager's value
    // A default Json::Value is null and becomes an array at the first append. That is how both a
    // null pointer and an empty map end as null and not as []. Starting from Json::arrayValue
    // would change what the host receives.
    Json::Value list;
    if (invitors) {
      for (const auto& entry : *invitors) {
        // Each account gets an object of its own, so the map {a: x, b: y} becomes
        // [{"a":"x"},{"b":"y"}] and not one object with two members. The order by account comes
        // from std::map.
        Json::Value pair(Json::objectValue);
        pair[entry.first] = entry.second;
        list.append(pair);
      }
    }
    text = yub::GetNoStyledJsonString(list);
  }
  // The pointer leads into text, so it is valid only while this object lives. The object has to
  // outlast the host's callback, and a host that wants the list later must copy it.
  std::tuple<const char*> ToHost() const { return {text.c_str()}; }
  const std::string& LogValue() const { return text; }
  std::string text;
};

// The accounts of a JSON array text; what is not an array of texts gives
// none, or skips the elements that are not texts.
std::list<std::string> AccountList(const char* accids) {
  // An unreadable text and an empty array both give an empty list, so the caller cannot tell them
  // apart. Order and duplicates are kept: ["a", 5, "b", "a"] gives a, b, a.
  std::list<std::string> accounts;
  Json::Value array;
  if (!yub::ParseJsonString(Str(accids), array) || !array.isArray())
    return accounts;
  for (const Json::Value& account : array)
    if (account.isString())
      accounts.push_back(account.asString());
  return accounts;
}

yub::TeamQueries::TeamListCallback TeamsCallback(const char* invoke_line, yub_team_query_teams_cb_func cb,
                                            const void* user_data) {
  // All queries that answer with a list of teams share this shape: an int32 count, logged as {0},
  // and two texts that may be null. Only the delivery line differs, and it comes from the caller.
  return yub::capi::BindResult<int32_t, TeamText, TeamText>(invoke_line, cb, user_data);
}

}  // namespace

extern "C" {

// This is the standing callback for team events, apart from the one each operation takes for its
// own result. Its texts are bound as plain string references, so unlike in TeamEvent there is no
// null pointer to deal with.
void yub_team_reg_team_event_cb(const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]team.reg team event cb");
  // Registered events reach the host without a delivery line.
  yub::TeamManager::GetInstance()->RegisterTeamEventCallback(
      yub::capi::BindNotice<int32_t, int32_t, const std::string&, const std::string&, const std::string&>(
          nullptr, cb, user_data));
}

// ---- operations ----

void yub_team_create_team_async(const char* team_info_json, const char* ids_json, const char* postscript,
                                const char*, yub_team_event_cb_func cb, const void* user_data) {
  // The door comes first in each row, before the manager is fetched or an argument is converted,
  // so that a refused call does no work. It is given cb and user_data because the host is waiting
  // for an answer on them.
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call create team");
  Teams()->InvokeCreateTeam(Str(team_info_json), Str(ids_json), Str(postscript), TeamEvent(cb, user_data));
}

void yub_team_invite_async(const char* tid, const char* ids_json, const char* postscript, const char*,
                           yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call invite");
  // This differs from yub_team_invite_async2 only in the attachment, which is an empty text here.
  // Both write the same log line, so the log does not show which of the two the host called.
  Teams()->InvokeInviteUser(Str(tid), Str(ids_json), Str(postscript), std::string(), TeamEvent(cb, user_data));
}

void yub_team_invite_async2(const char* tid, const char* ids_json, const char* postscript, const char* attachment,
                            const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call invite");
  // The id list goes on as JSON text and is not parsed here, as in the other operations that take
  // ids_json. A malformed list is therefore for the manager to deal with, and its result comes
  // back through the team event.
  Teams()->InvokeInviteUser(Str(tid), Str(ids_json), Str(postscript), Str(attachment), TeamEvent(cb, user_data));
}

void yub_team_kick_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                         const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call kick");
  Teams()->InvokeKickUser(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_team_leave_async(const char* tid, const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call leave");
  Teams()->InvokeLeaveTeam(Str(tid), TeamEvent(cb, user_data));
}

void yub_team_dismiss_async(const char* tid, const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call dismiss");
  Teams()->InvokeDismissTeam(Str(tid), TeamEvent(cb, user_data));
}

void yub_team_update_team_info_async(const char* tid, const char* team_info_json, const char*,
                                     yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call update team info");
  Teams()->InvokeUpdateTeamInfo(Str(tid), Str(team_info_json), TeamEvent(cb, user_data));
}

void yub_team_apply_join_async(const char* tid, const char* reason, const char*, yub_team_event_cb_func cb,
                               const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call apply join");
  Teams()->InvokeTeamJoinApply(Str(tid), Str(reason), TeamEvent(cb, user_data));
}

void yub_team_pass_join_apply_async(const char* tid, const char* applicant_id, const char*,
                                    yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call pass join apply");
  Teams()->InvokePassTeamApply(Str(tid), Str(applicant_id), TeamEvent(cb, user_data));
}

void yub_team_reject_join_apply_async(const char* tid, const char* applicant_id, const char* reason, const char*,
                                      yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call reject join apply");
  Teams()->InvokeRejectTeamApply(Str(tid), Str(applicant_id), Str(reason), TeamEvent(cb, user_data));
}

void yub_team_add_managers_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call add managers");
  Teams()->InvokeAddTeamManagers(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_team_remove_managers_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                                    const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call remove managers");
  Teams()->InvokeRemoveTeamManagers(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_team_transfer_team_async(const char* tid, const char* new_owner_id, bool is_leave, const char*,
                                  yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call transfer team");
  // is_leave goes to the manager together with the new owner, so both parts are one operation with
  // one answer. The host does not have to follow it with yub_team_leave_async.
  Teams()->InvokeTransferTeam(Str(tid), Str(new_owner_id), is_leave, TeamEvent(cb, user_data));
}

void yub_team_update_my_property_async(const char* info_json, const char*, yub_team_event_cb_func cb,
                                       const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call update my property");
  // There is no team id argument, so whatever names the team has to be inside info_json. The same
  // holds for the nickname row below, where the member has to be named there as well.
  Teams()->InvokeUpdateMyProperty(Str(info_json), TeamEvent(cb, user_data));
}

void yub_team_update_other_nick_async(const char* info_json, const char*, yub_team_event_cb_func cb,
                                      const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call update other nick");
  Teams()->InvokeUpdateOthersNick(Str(info_json), TeamEvent(cb, user_data));
}

void yub_team_accept_invitation_async(const char* tid, const char* invitor_id, const char*,
                                      yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call accept invitation");
  Teams()->InvokeAcceptTeamInvitation(Str(tid), Str(invitor_id), TeamEvent(cb, user_data));
}

void yub_team_reject_invitation_async(const char* tid, const char* invitor_id, const char* reason, const char*,
                                      yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call reject invitation");
  Teams()->InvokeRejectTeamInvitation(Str(tid), Str(invitor_id), Str(reason), TeamEvent(cb, user_data));
}

void yub_team_query_team_info_online_async(const char* tid, const char*, yub_team_event_cb_func cb,
                                           const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call query team info online");
  // Although this is a query, it goes to the team manager and answers with a team event like an
  // operation. The local counterpart, yub_team_query_team_info_async, asks TeamQueries and has a
  // callback type of its own.
  Teams()->InvokeGetTeamInfo(Str(tid), TeamEvent(cb, user_data));
}

void yub_team_mute_member_async(const char* tid, const char* member_id, bool set_mute, const char*,
                                yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call mute member");
  // The manager takes the switch as a number, so true becomes 1 and false 0. One row thus serves
  // both muting and unmuting.
  Teams()->InvokeMuteMember(Str(tid), Str(member_id), set_mute ? 1 : 0, TeamEvent(cb, user_data));
}

void yub_team_mute_async(const char* tid, bool set_mute, const char*, yub_team_event_cb_func cb,
                         const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call mute");
  // This takes the same 1 or 0 as the member row but no member id, so it addresses the team as a
  // whole.
  Teams()->InvokeMute(Str(tid), set_mute ? 1 : 0, TeamEvent(cb, user_data));
}

void yub_team_query_mute_list_online_async(const char* tid, const char*, yub_team_query_mute_list_cb_func cb,
                                           const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call query mute list");
  // The values have the same types as those of TeamEvent, but the host's callback is of another
  // type and the second int32 is logged as a count and not as an id. That is why the binding is
  // written out here.
  Teams()->InvokeGetMuteList(
      Str(tid), yub::capi::BindResult<int32_t, int32_t, TeamText, TeamText, TeamText>(
                    "[api]team.invoke query mute list cb({0}), count:{1}", cb, user_data));
}

// ---- local queries ----

void yub_team_query_all_my_teams_async(const char*, yub_team_query_teams_cb_func cb, const void* user_data) {
  // The 0 fits the first argument of this callback, which is a count and not a result code. The
  // other rows that answer through TeamsCallback give their doors the same value.
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]team.call query all my teams");
  Queries()->InvokeQueryAllMyTeams(TeamsCallback("[api]team.invoke query my teams cb, cnt:{0}", cb, user_data));
}

void yub_team_query_all_my_teams_info_async(const char* json_extension, yub_team_query_teams_cb_func cb,
                                            const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]team.call query all my teams info, ext:{0}", Str(json_extension));
  // The extension is passed on to the query here, so its text can change the result; in most rows
  // of this family that argument is unnamed and dropped.
  Queries()->InvokeQueryAllMyTeamsInfos(
      Str(json_extension), TeamsCallback("[api]team.invoke query my teams info cb, cnt:{0}", cb, user_data));
}

void yub_team_query_my_all_member_infos_async(const char* json_extension, yub_team_query_teams_cb_func cb,
                                              const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]team.call query my all member infos, ext:{0}", Str(json_extension));
  // Here json_extension reaches only the log line above. The query itself takes nothing but the
  // callback.
  Queries()->InvokeQueryMyAllMemberInfos(
      TeamsCallback("[api]team.invoke query my all member infos cb, cnt:{0}", cb, user_data));
}

void yub_team_query_team_members_async(const char* tid, bool include_user_info, const char* json_extension,
                                       yub_team_query_team_members_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call query team members, tid:{0}, include_info:{1}, ext:{2}", Str(tid), include_user_info,
              Str(json_extension));
  // The delivery line picks out {2}, the third bound value, which is the bool. Reordering the
  // types in BindResult would make the line print something else, so the index and the list have
  // to be changed together.
  Queries()->InvokeQueryTeamMembers(
      Str(tid), include_user_info, Str(json_extension),
      yub::capi::BindResult<TeamText, int32_t, bool, TeamText, TeamText>(
          "[api]team.invoke query team members cb, include_info:{2}", cb, user_data));
}

void yub_team_query_team_member_async(const char* tid, const char* accid, const char*,
                                      yub_team_query_team_member_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call query team member");
  // The closing false selects the asynchronous form of a method that also serves
  // yub_team_query_team_member_block. The answer comes through the callback, and what the method
  // returns is ignored.
  Queries()->InvokeQueryTeamMemberInfo(Str(tid), Str(accid),
                                       yub::capi::BindResult<TeamText, TeamText, TeamText, TeamText>(
                                           "[api]team.invoke query team member info cb", cb, user_data),
                                       false);
}

char* yub_team_query_team_member_block(const char* tid, const char* accid) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]team.call query team member block");
  // This is the other form of the same query: no callback, true as the last argument, and the
  // member text taken from the return value. The caller's thread waits for it, and a refused call
  // yields an empty text.
  return yub::capi::ReturnText(Queries()->InvokeQueryTeamMemberInfo(Str(tid), Str(accid), nullptr, true));
}

char* yub_team_query_team_info_block(const char* tid) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]team.call query team info block");
  // The null callback and true belong together, as in the member query: with no callback, the
  // returned text is the only way for the answer to reach the host.
  return yub::capi::ReturnText(Queries()->InvokeQueryTeamInfo(Str(tid), nullptr, true));
}

void yub_team_query_team_info_async(const char* tid, const char*, yub_team_query_team_info_cb_func cb,
                                    const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call query team info");
  Queries()->InvokeQueryTeamInfo(
      Str(tid),
      yub::capi::BindResult<TeamText, TeamText, TeamText>("[api]team.invoke query team info cb", cb, user_data), false);
}

void yub_team_query_members_invitor(const char* tid, const char* accids, yub_team_query_members_invitor_cb_func cb,
                                    const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call query members invitor");
  // Here the manager wants a list and not JSON text, so AccountList converts the host's array
  // first. An accids text that is not an array still runs the query, with an empty list, and is
  // not reported as an error of its own.
  Queries()->InvokeQueryTeamMembersInvitor(
      Str(tid), AccountList(accids),
      yub::capi::BindResult<int32_t, TeamText, InvitorList>("[api]team.invoke query team members invitor accid list cb", cb,
                                                    user_data));
}

// The callback stands before the unused extension argument here, while most rows have it after. A
// host binding copied from a neighbouring row would pass the two in the wrong order.
void yub_team_query_teams_info_by_keyword(const char* keyword, yub_team_query_teams_cb_func cb, const char*,
                                          const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]team.call query teams info by keyword, keyword: {0}", Str(keyword));
  Queries()->InvokeQueryTeamsInfoByKeyword(
      Str(keyword), TeamsCallback("[api]team.invoke query my teams info cb, cnt:{0}", cb, user_data));
}

// ---- read receipts of team messages ----

void yub_team_msg_ack_read(const char* tid, const char* json_msgs, const char*, yub_team_event_cb_func cb,
                           const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call msg ack read");
  // Receipts have a manager of their own but answer through TeamEvent, so the host can use one
  // callback function for operations and receipts. The messages go on as JSON text.
  yub::TeamReceipts::GetInstance()->InvokeTeamMsgAck(Str(tid), Str(json_msgs), TeamEvent(cb, user_data));
}

void yub_team_msg_query_unread_list(const char* tid, const char* json_msg, const char*, yub_team_event_cb_func cb,
                                    const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call msg query unread list");
  yub::TeamReceipts::GetInstance()->InvokeTeamMsgAckQueryInfo(Str(tid), Str(json_msg), false,
                                                              TeamEvent(cb, user_data));
}

}  // extern "C"
