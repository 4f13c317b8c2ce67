// The super-team family: each function is one row of the C adaptor around one
// operation or local query of the super-team manager.
#include "yub_sdk/yub_super_team.h"

#include <cstdint>
#include <memory>
#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/super_team/super_team_manager.h"

namespace {

using TeamText = const std::unique_ptr<std::string>&;
using yub::capi::Str;

// The operations and the queries below share this one manager. Each function gets it after its
// door macro, at the moment of use.
yub::SuperTeamManager* SuperTeams() { return yub::SuperTeamManager::GetInstance(); }

// The result of one super-team operation, for the host's event callback.
yub::SuperTeamManager::OperationCallback TeamEvent(yub_team_event_cb_func cb, const void* user_data) {
  // TeamText is a reference to a unique_ptr, so a text can be absent as well as empty, and the
  // binder borrows it without taking ownership. All operations share this delivery line, so {1},
  // the second value, and the entry line written by each function are what tell them apart in a
  // log.
  return yub::capi::BindResult<int32_t, int32_t, TeamText, TeamText, TeamText>(
      "[api]superteam.invoke initiative team event cb({0}), id:{1}", cb, user_data);
}

// Serves the four queries that answer with one integer and two texts. The log line is a parameter
// because each query writes its own, with {0} standing for the first value.
yub::SuperTeamManager::ListCallback TeamsCallback(const char* invoke_line, yub_super_team_query_teams_cb_func cb,
                                                  const void* user_data) {
  return yub::capi::BindResult<int32_t, TeamText, TeamText>(invoke_line, cb, user_data);
}

}  // namespace

extern "C" {

// The host function has the same type here as in the operations, but the manager delivers
// registered events as plain string references rather than unique_ptr references. TeamEvent
// therefore cannot be reused, and the type list is written out below.
void yub_super_team_reg_team_event_cb(const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]superteam.reg team event cb");
  // Registered events reach the host without a delivery line.
  SuperTeams()->RegisterTeamEventCallback(
      yub::capi::BindNotice<int32_t, int32_t, const std::string&, const std::string&, const std::string&>(
          nullptr, cb, user_data));
}

// ---- operations ----

void yub_super_team_invite_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call invite");
  // The short form of the invitation: it uses the same manager operation as
  // yub_super_team_invite_async2, with empty strings in place of the postscript and the
  // attachment.
  SuperTeams()->InvokeInviteUser(Str(tid), Str(ids_json), std::string(), std::string(), TeamEvent(cb, user_data));
}

void yub_super_team_invite_async2(const char* tid, const char* ids_json, const char* postscript,
                                  const char* attachment, const char*, yub_team_event_cb_func cb,
                                  const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call invite");
  // The postscript comes before the attachment, in the same order as in the C signature. Both are
  // texts, so a swap would compile without a warning.
  SuperTeams()->InvokeInviteUser(Str(tid), Str(ids_json), Str(postscript), Str(attachment),
                                 TeamEvent(cb, user_data));
}

void yub_super_team_kick_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                               const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call kick");
  // The member list stays JSON text here. A malformed list is not noticed in this layer, so the
  // host gets no early answer for it from this function.
  SuperTeams()->InvokeKickUser(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_super_team_leave_async(const char* tid, const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call leave");
  SuperTeams()->InvokeLeaveTeam(Str(tid), TeamEvent(cb, user_data));
}

void yub_super_team_update_team_info_async(const char* tid, const char* team_info_json, const char*,
                                           yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call update team info");
  // The team id travels beside the JSON and is not compared with anything the JSON may contain.
  SuperTeams()->InvokeUpdateTeamInfo(Str(tid), Str(team_info_json), TeamEvent(cb, user_data));
}

void yub_super_team_update_my_property_async(const char* info_json, const char*, yub_team_event_cb_func cb,
                                             const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call update team member info");
  // There is no separate team id argument: the JSON text is all that the manager receives to work
  // with.
  SuperTeams()->InvokeUpdateMyProperty(Str(info_json), TeamEvent(cb, user_data));
}

void yub_super_team_apply_join_async(const char* tid, const char* reason, const char*, yub_team_event_cb_func cb,
                                     const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call apply join");
  // The host learns the outcome through the same event callback as for the other operations, with
  // the reason passed on as plain text.
  SuperTeams()->InvokeTeamJoinApply(Str(tid), Str(reason), TeamEvent(cb, user_data));
}

void yub_super_team_pass_join_apply_async(const char* tid, const char* applicant_id, const char*,
                                          yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call pass join apply");
  // The applicant is named by a single id, not by a JSON list as in the invite, kick and manager
  // operations.
  SuperTeams()->InvokePassTeamApply(Str(tid), Str(applicant_id), TeamEvent(cb, user_data));
}

void yub_super_team_reject_join_apply_async(const char* tid, const char* applicant_id, const char* reason,
                                            const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call reject join apply");
  // The order is team, applicant, reason. All three are texts, so the compiler cannot notice a
  // mix-up.
  SuperTeams()->InvokeRejectTeamApply(Str(tid), Str(applicant_id), Str(reason), TeamEvent(cb, user_data));
}

void yub_super_team_add_managers_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                                       const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call add managers");
  SuperTeams()->InvokeAddTeamManagers(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_super_team_remove_managers_async(const char* tid, const char* ids_json, const char*,
                                          yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call remove managers");
  // The counterpart of adding managers, with the same arguments and the same kind of answer. A
  // change to the format of the list should be made for both.
  SuperTeams()->InvokeRemoveTeamManagers(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_super_team_transfer_team_async(const char* tid, const char* new_owner_id, bool is_leave, const char*,
                                        yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call transfer team");
  // The flag goes on as a bool, unlike the mute flags below, which are turned into numbers first.
  SuperTeams()->InvokeTransferTeam(Str(tid), Str(new_owner_id), is_leave, TeamEvent(cb, user_data));
}

void yub_super_team_update_other_nick_async(const char* info_json, const char*, yub_team_event_cb_func cb,
                                            const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call update other nick");
  // As with the update of the host's own property, the JSON is the sole input, so it has to
  // identify both the team and the member.
  SuperTeams()->InvokeUpdateOthersNick(Str(info_json), TeamEvent(cb, user_data));
}

void yub_super_team_accept_invitation_async(const char* tid, const char* invitor_id, const char*,
                                            yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call accept invitation");
  // The second text is the inviting account, not the account that accepts.
  SuperTeams()->InvokeAcceptTeamInvitation(Str(tid), Str(invitor_id), TeamEvent(cb, user_data));
}

void yub_super_team_reject_invitation_async(const char* tid, const char* invitor_id, const char* reason,
                                            const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call reject invitation");
  SuperTeams()->InvokeRejectTeamInvitation(Str(tid), Str(invitor_id), Str(reason), TeamEvent(cb, user_data));
}

void yub_super_team_mute_member_async(const char* tid, const char* member_id, bool set_mute, const char*,
                                      yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call mute member");
  // One function covers both directions: true is sent as 1 and false as 0. The written-out choice
  // keeps the number independent of how the flag is declared.
  SuperTeams()->InvokeMuteMember(Str(tid), Str(member_id), set_mute ? 1 : 0, TeamEvent(cb, user_data));
}

void yub_super_team_mute_async(const char* tid, bool set_mute, const char*, yub_team_event_cb_func cb,
                               const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]team.call mute");
  // The same 1 or 0 as for a single member, but without a member id, so the request concerns the
  // team as a whole.
  SuperTeams()->InvokeMute(Str(tid), set_mute ? 1 : 0, TeamEvent(cb, user_data));
}

void yub_super_team_query_team_info_online_async(const char* tid, const char*, yub_team_event_cb_func cb,
                                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call query team info online");
  // This goes to InvokeGetTeamInfo and answers as a team event with two integers and three texts.
  // yub_super_team_query_team_info_async uses another manager operation and another host callback
  // type, so the two cannot be exchanged.
  SuperTeams()->InvokeGetTeamInfo(Str(tid), TeamEvent(cb, user_data));
}

// ---- local queries ----

void yub_super_team_query_all_my_teams_async(const char*, yub_super_team_query_teams_cb_func cb,
                                             const void* user_data) {
  // The extra 0 is passed to the door in the queries whose first answer value is logged as a
  // count. The query for team members logs its first value as a code and passes no such argument.
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]superteam.call query all my teams");
  SuperTeams()->InvokeQueryAllMyTeams(TeamsCallback("[api]superteam.invoke query my teams cb, cnt:{0}", cb, user_data));
}

void yub_super_team_query_all_my_teams_info_async(const char* json_extension, yub_super_team_query_teams_cb_func cb,
                                                  const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  // Here the extension is a named parameter that is both logged and handed to the manager, unlike
  // the unnamed text parameters of the operations above. Str is applied to the raw pointer at each
  // use.
  YUB_API_LOG("[api]superteam.call query all my teams info, ext:{0}", Str(json_extension));
  SuperTeams()->InvokeQueryAllMyTeamsInfos(
      Str(json_extension), TeamsCallback("[api]superteam.invoke query my teams info cb, cnt:{0}", cb, user_data));
}

void yub_super_team_query_teams_info_by_keyword_async(const char* keyword, const char* json_extension,
                                                      yub_super_team_query_teams_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]superteam.call query teams info by keyword, keyword: {0}", Str(keyword));
  // The keyword is passed as typed, without trimming or escaping. How it is matched is left to the
  // manager.
  SuperTeams()->InvokeQueryTeamsInfoByKeyword(
      Str(keyword), Str(json_extension),
      TeamsCallback("[api]superteam.invoke query my teams info cb, cnt:{0}", cb, user_data));
}

void yub_super_team_query_my_all_member_infos_async(const char* json_extension,
                                                    yub_super_team_query_teams_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]superteam.call query my all member infos, ext:{0}", Str(json_extension));
  // The list callback of the team queries is reused although the question is about members,
  // because the answer has the same shape of one integer and two texts.
  SuperTeams()->InvokeQueryMyAllMemberInfos(
      Str(json_extension),
      TeamsCallback("[api]superteam.invoke query my all member infos cb, cnt:{0}", cb, user_data));
}

void yub_super_team_query_team_members_async(const char* tid, bool include_user_info, const char* json_extension,
                                             yub_super_team_query_team_members_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call query team members, tid:{0}, include_info:{1}, ext:{2}", Str(tid),
              include_user_info, Str(json_extension));
  // The placeholders in the delivery line count the values from zero: {0} is the leading int32_t
  // and {3} is the bool, after a text and a second int32_t. Adding or removing a type before the
  // bool means renumbering {3}.
  SuperTeams()->InvokeQueryTeamMembers(
      Str(tid), include_user_info, Str(json_extension),
      yub::capi::BindResult<int32_t, TeamText, int32_t, bool, TeamText, TeamText>(
          "[api]superteam.invoke query team members cb,code:{0} include_info:{3}", cb, user_data));
}

void yub_super_team_query_team_member_async(const char* tid, const char* accid, const char*,
                                            yub_super_team_query_team_member_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call query team member");
  // The closing false asks for the answer through the callback, so the return value is not used.
  // The answer is made of four texts and no code, which is why its log line has no placeholder.
  SuperTeams()->InvokeQueryTeamMemberInfo(Str(tid), Str(accid),
                                          yub::capi::BindResult<TeamText, TeamText, TeamText, TeamText>(
                                              "[api]superteam.invoke query team member info cb", cb, user_data),
                                          false);
}

char* yub_super_team_query_team_member_block(const char* tid, const char* accid) {
  // A refused call returns an empty text that also comes from ReturnText, so the host gets the
  // same kind of pointer on both paths and can treat it in the same way.
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]superteam.call query team member block");
  // With no callback and true as the last argument, the same manager operation gives its answer as
  // the return value. ReturnText turns it into a pointer for the host, since one into a temporary
  // string would dangle after the return.
  return yub::capi::ReturnText(SuperTeams()->InvokeQueryTeamMemberInfo(Str(tid), Str(accid), nullptr, true));
}

char* yub_super_team_query_team_info_block(const char* tid) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]superteam.call query team info block");
  // The same pairing as for the member query: a null callback goes together with true, a real
  // callback with false. The two arguments have to be changed together.
  return yub::capi::ReturnText(SuperTeams()->InvokeQueryTeamInfo(Str(tid), nullptr, true));
}

void yub_super_team_query_team_info_async(const char* tid, const char*, yub_super_team_query_team_info_cb_func cb,
                                          const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]superteam.call query team info");
  // The callback form of yub_super_team_query_team_info_block. The answer is three texts with no
  // code among them.
  SuperTeams()->InvokeQueryTeamInfo(
      Str(tid),
      yub::capi::BindResult<TeamText, TeamText, TeamText>("[api]superteam.invoke query team info cb", cb, user_data),
      false);
}

}  // extern "C"
