// The team family: each function is one row of the C adaptor around one
// TeamManager operation.
#include "yub_sdk/yub_team.h"

#include <cstdint>
#include <memory>
#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/team/team_manager.h"

namespace {

using TeamText = const std::unique_ptr<std::string>&;
using yub::capi::Str;

yub::TeamManager* Teams() { return yub::TeamManager::GetInstance(); }

// The result of one team operation, for the host's team-event callback.
yub::TeamManager::OperationCallback TeamEvent(yub_team_event_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, int32_t, TeamText, TeamText, TeamText>(
      "[api]team.invoke initiative team event cb({0}), id:{1}", cb, user_data);
}

}  // namespace

extern "C" {

void yub_team_reg_team_event_cb(const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.reg team event cb");
  // Registered events reach the host without a delivery line.
  yub::TeamManager::GetInstance()->RegisterTeamEventCallback(
      yub::capi::BindNotice<int32_t, int32_t, const std::string&, const std::string&, const std::string&>(
          nullptr, cb, user_data));
}

// ---- operations ----

void yub_team_create_team_async(const char* team_info_json, const char* ids_json, const char* postscript,
                                const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call create team");
  Teams()->InvokeCreateTeam(Str(team_info_json), Str(ids_json), Str(postscript), TeamEvent(cb, user_data));
}

void yub_team_invite_async(const char* tid, const char* ids_json, const char* postscript, const char*,
                           yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call invite");
  Teams()->InvokeInviteUser(Str(tid), Str(ids_json), Str(postscript), std::string(), TeamEvent(cb, user_data));
}

void yub_team_invite_async2(const char* tid, const char* ids_json, const char* postscript, const char* attachment,
                            const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call invite");
  Teams()->InvokeInviteUser(Str(tid), Str(ids_json), Str(postscript), Str(attachment), TeamEvent(cb, user_data));
}

void yub_team_kick_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                         const void* user_data) {
  YUB_API_LOG("[api]team.call kick");
  Teams()->InvokeKickUser(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_team_leave_async(const char* tid, const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call leave");
  Teams()->InvokeLeaveTeam(Str(tid), TeamEvent(cb, user_data));
}

void yub_team_dismiss_async(const char* tid, const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call dismiss");
  Teams()->InvokeDismissTeam(Str(tid), TeamEvent(cb, user_data));
}

void yub_team_update_team_info_async(const char* tid, const char* team_info_json, const char*,
                                     yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call update team info");
  Teams()->InvokeUpdateTeamInfo(Str(tid), Str(team_info_json), TeamEvent(cb, user_data));
}

void yub_team_apply_join_async(const char* tid, const char* reason, const char*, yub_team_event_cb_func cb,
                               const void* user_data) {
  YUB_API_LOG("[api]team.call apply join");
  Teams()->InvokeTeamJoinApply(Str(tid), Str(reason), TeamEvent(cb, user_data));
}

void yub_team_pass_join_apply_async(const char* tid, const char* applicant_id, const char*,
                                    yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call pass join apply");
  Teams()->InvokePassTeamApply(Str(tid), Str(applicant_id), TeamEvent(cb, user_data));
}

void yub_team_reject_join_apply_async(const char* tid, const char* applicant_id, const char* reason, const char*,
                                      yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call reject join apply");
  Teams()->InvokeRejectTeamApply(Str(tid), Str(applicant_id), Str(reason), TeamEvent(cb, user_data));
}

void yub_team_add_managers_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                                 const void* user_data) {
  YUB_API_LOG("[api]team.call add managers");
  Teams()->InvokeAddTeamManagers(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_team_remove_managers_async(const char* tid, const char* ids_json, const char*, yub_team_event_cb_func cb,
                                    const void* user_data) {
  YUB_API_LOG("[api]team.call remove managers");
  Teams()->InvokeRemoveTeamManagers(Str(tid), Str(ids_json), TeamEvent(cb, user_data));
}

void yub_team_transfer_team_async(const char* tid, const char* new_owner_id, bool is_leave, const char*,
                                  yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call transfer team");
  Teams()->InvokeTransferTeam(Str(tid), Str(new_owner_id), is_leave, TeamEvent(cb, user_data));
}

void yub_team_update_my_property_async(const char* info_json, const char*, yub_team_event_cb_func cb,
                                       const void* user_data) {
  YUB_API_LOG("[api]team.call update my property");
  Teams()->InvokeUpdateMyProperty(Str(info_json), TeamEvent(cb, user_data));
}

void yub_team_update_other_nick_async(const char* info_json, const char*, yub_team_event_cb_func cb,
                                      const void* user_data) {
  YUB_API_LOG("[api]team.call update other nick");
  Teams()->InvokeUpdateOthersNick(Str(info_json), TeamEvent(cb, user_data));
}

void yub_team_accept_invitation_async(const char* tid, const char* invitor_id, const char*,
                                      yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call accept invitation");
  Teams()->InvokeAcceptTeamInvitation(Str(tid), Str(invitor_id), TeamEvent(cb, user_data));
}

void yub_team_reject_invitation_async(const char* tid, const char* invitor_id, const char* reason, const char*,
                                      yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call reject invitation");
  Teams()->InvokeRejectTeamInvitation(Str(tid), Str(invitor_id), Str(reason), TeamEvent(cb, user_data));
}

void yub_team_query_team_info_online_async(const char* tid, const char*, yub_team_event_cb_func cb,
                                           const void* user_data) {
  YUB_API_LOG("[api]team.call query team info online");
  Teams()->InvokeGetTeamInfo(Str(tid), TeamEvent(cb, user_data));
}

void yub_team_mute_member_async(const char* tid, const char* member_id, bool set_mute, const char*,
                                yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.call mute member");
  Teams()->InvokeMuteMember(Str(tid), Str(member_id), set_mute ? 1 : 0, TeamEvent(cb, user_data));
}

void yub_team_mute_async(const char* tid, bool set_mute, const char*, yub_team_event_cb_func cb,
                         const void* user_data) {
  YUB_API_LOG("[api]team.call mute");
  Teams()->InvokeMute(Str(tid), set_mute ? 1 : 0, TeamEvent(cb, user_data));
}

void yub_team_query_mute_list_online_async(const char* tid, const char*, yub_team_query_mute_list_cb_func cb,
                                           const void* user_data) {
  YUB_API_LOG("[api]team.call query mute list");
  Teams()->InvokeGetMuteList(
      Str(tid), yub::capi::BindResult<int32_t, int32_t, TeamText, TeamText, TeamText>(
                    "[api]team.invoke query mute list cb({0}), count:{1}", cb, user_data));
}

}  // extern "C"
