// The team operations that send a command: input checks, the service's
// arguments, and each reply as the host's team event.
#include "yub_lib/team/team_manager.h"

#include <memory>
#include <string>
#include <utility>

#include "core/core/service.h"
#include "core/core/yub_core.h"
#include "extension/json/json_writer.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/team/team_op_input.h"
#include "yub_service/service/team/team_records.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

using service::NotificationId;
using service::TeamServiceHelper;

// ---- the "data" of each reply ----

Json::Value NoData(const service::TeamOperateParam&) { return Json::Value(); }

// "ids" only when some account was handled: an empty list reports null.
Json::Value AccountsData(const service::TeamAccountsParam& param) {
  // Stays a JSON null until the first append turns it into an object: accounts a and b give
  // {"ids": ["a", "b"]}.
  Json::Value data;
  for (const std::string& accid : param.accids)
    data["ids"].append(accid);
  return data;
}

// The two lists are reported apart, and a key appears only if its list has entries. With a added
// and b failed the data is {"ids": ["a"], "invalid_ids": ["b"]}; with both lists empty it is null.
Json::Value AddedData(const service::TeamAccountsAddedParam& param) {
  Json::Value data;
  for (const std::string& accid : param.accids)
    data["ids"].append(accid);
  for (const std::string& accid : param.failed_accids)
    data["invalid_ids"].append(accid);
  return data;
}

// Shared by the replies to passing or rejecting an application and to accepting or rejecting an
// invitation. The account is the one the service's answer carries, not one kept from the call.
Json::Value AccountData(const service::TeamJoinApplyPassParam& param) {
  Json::Value data;
  data["id"] = param.accid;
  return data;
}

// Takes nothing from the answer: the uid is looked up in the core when the reply arrives. If there
// is no core by then, "id" is an empty string rather than missing.
Json::Value LeaveData(const service::TeamOperateParam&) {
  auto core = service::IYubCore_Get();
  Json::Value data;
  data["id"] = core ? core->GetUid() : std::string();
  return data;
}

// Serves both the update and the query of a team, so an update reports the record in the service's
// answer, not the JSON the host passed in.
Json::Value TeamInfoData(const service::TeamRecordParam& param) {
  Json::Value data;
  data["team_info"] = TeamServiceHelper::TeamInfoPropertyToJsonValue(param.record);
  return data;
}

// Serves the change of the own member record as well as that of another member's nick.
Json::Value MemberData(const service::TeamRecordParam& param) {
  Json::Value data;
  data["team_member"] = TeamServiceHelper::TeamListPropertyToJsonValue(param.record);
  return data;
}

Json::Value TransferData(const service::TeamTransferParam& param) {
  Json::Value data;
  data["id"] = param.new_owner;
  data["leave"] = param.leave;
  return data;
}

Json::Value MuteMemberData(const service::TeamMuteMemberParam& param) {
  Json::Value data;
  data["id"] = param.accid;
  data["mute"] = param.mute;
  return data;
}

Json::Value MuteData(const service::TeamMuteParam& param) {
  Json::Value data;
  data["mute_all"] = param.mute_type;
  return data;
}

// Has the same signature as MuteData, so that InvokeMute can choose between the two with one
// conditional expression.
Json::Value MuteNoData(const service::TeamMuteParam&) { return Json::Value(); }

// The word a refused text is reported by: the host's text itself stays out
// of the answer.
Json::Value ReasonData() { return Json::Value("reason"); }

}  // namespace

// ---- shared steps ----

template <typename Param>
service::ReplyCallback TeamManager::Reply(NotificationId id, Json::Value (*data)(const Param&)) {
  // `id` and `data` are copied into the handler, as it outlives this call. The host's callback is
  // not captured: it is handed to the service with the request and read back from the answer.
  return ToWeakCallback([this, id, data](base::core::IAsynCallbackParam* answer) {
    DCHECK_ON_THREAD(service::kThreadCore);
    // `Param` must be the type the service answers with; for another type the cast gives null and
    // nothing is reported. `data` must take exactly that type as well, since function pointers do
    // not convert between parameter types.
    const auto* param = dynamic_cast<const Param*>(answer);
    if (!param)
      return;
    // Team id and callback both come from the answer, so operations called without a team id can
    // share this handler.
    RunTeamEventCb(param->code, id, param->tid, AssembleNotificationData(id, data(*param)), std::string(),
                   param->callback);
  });
}

// Runs at once on the caller's thread, so the host's callback may be entered before the operation
// returns. It takes the same road as a reply: without a callback the refusal reaches the
// registered team-event callback.
void TeamManager::Refuse(int32_t code, NotificationId id, const std::string& tid, const Json::Value& data,
                         const std::string& json_ext, const OperationCallback& callback) {
  RunTeamEventCb(code, id, tid, AssembleNotificationData(id, data), json_ext, callback);
}

// An empty result means the refusal has already been delivered, so the caller must send nothing
// and answer nothing more. A non-empty one keeps the service held as long as the returned object
// lives; the operations keep it for the length of their if statement.
base::core::HeldService<service::ITeamService> TeamManager::ServiceOrRefuse(NotificationId id,
                                                                           const std::string& tid,
                                                                           const OperationCallback& callback) {
  auto teams = kind_.teams();
  if (!teams)
    Refuse(kResNotLogined, id, tid, Json::Value(), std::string(), callback);
  return teams;
}

// `text` is the value under test and `tid` only the team to report, so the same check serves team
// ids and accounts. After false the caller must return at once, or the host would be answered
// twice.
bool TeamManager::Present(const std::string& text, NotificationId id, const std::string& tid,
                          const OperationCallback& callback) {
  if (!text.empty())
    return true;
  Refuse(kResParameterError, id, tid, Json::Value(), std::string(), callback);
  return false;
}

bool TeamManager::Fits(size_t length, NotificationId id, const std::string& tid, const Json::Value& data,
                       const OperationCallback& callback) {
  // Kinds without the limit pass whatever the length. For the others a length equal to the limit
  // still passes, and one byte more is refused.
  if (!kind_.limits_texts || length <= base::core::IService::kFrameBodyMaxLength)
    return true;
  Refuse(kResMsgNotConvertible, id, tid, data, std::string(), callback);
  return false;
}

// Common path of kicking and of adding or removing managers, which differ only in event id and
// service method. The checks run in a fixed order: account list, team id, service. An unusable
// list together with an empty team id is thus answered 10414, not 414.
void TeamManager::InvokeAccountsOperation(const std::string& tid, const std::string& ids_json, NotificationId id,
                                          AccountsSender send, const OperationCallback& callback) {
  std::list<std::string> accids;
  Json::Value parsed;
  if (!team_input::ReadAccounts(ids_json, accids, parsed))
    return Refuse(kResMsgNotConvertible, id, tid, parsed, std::string(), callback);
  if (!Present(tid, id, tid, callback))
    return;
  // The held service lives until the end of this statement, which covers the call through the
  // member pointer. `send` must be a method whose answer is a TeamAccountsParam, because the
  // handler discards other types.
  if (auto teams = ServiceOrRefuse(id, tid, callback))
    (teams.get()->*send)(tid, accids, Reply<service::TeamAccountsParam>(id, &AccountsData), callback);
}

// ---- the operations ----

void TeamManager::InvokeCreateTeam(const std::string& team_info_json, const std::string& ids_json,
                                   const std::string& postscript, const OperationCallback& callback) {
  // The same id is used for both kinds of team; only invite, kick, leave and update take theirs
  // from the kind.
  constexpr NotificationId kId = service::kNotificationIdLocalCreateTeam;
  base::core::Property team;
  std::list<std::string> accids;
  Json::Value parsed;
  // No team exists yet, so the refusals here report an empty team id. Unusable input is handed
  // back to the host as the extension text, next to whatever was parsed of it.
  if (!team_input::ReadNewTeam(team_info_json, ids_json, team, accids, parsed))
    return Refuse(kResMsgNotConvertible, kId, std::string(), parsed, team_info_json, callback);
  if (auto teams = ServiceOrRefuse(kId, std::string(), callback))
    teams->Invoke_CreateTeam(team, accids, postscript, Reply<service::CreateTeamParam>(kId, &AddedData), callback);
}

void TeamManager::InvokeInviteUser(const std::string& tid, const std::string& ids_json, const std::string& postscript,
                                   const std::string& attachment, const OperationCallback& callback) {
  // Read from the kind at run time, hence const and not constexpr as in operations whose id is
  // fixed.
  const NotificationId kId = kind_.invite_id;
  std::list<std::string> accids;
  Json::Value parsed;
  if (!team_input::ReadAccounts(ids_json, accids, parsed))
    return Refuse(kResMsgNotConvertible, kId, tid, parsed, std::string(), callback);
  // Postscript and attachment are measured together: two texts that would each fit alone are
  // refused if their sum exceeds the limit. The || stops at the first failed check, so the host
  // gets a single answer even when the team id is empty as well.
  if (!Fits(postscript.size() + attachment.size(), kId, tid, parsed, callback) || !Present(tid, kId, tid, callback))
    return;
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_InviteUser(tid, accids, postscript, attachment, Reply<service::InviteUserParam>(kId, &AddedData),
                             callback);
}

void TeamManager::InvokeKickUser(const std::string& tid, const std::string& ids_json,
                                 const OperationCallback& callback) {
  // The kick id depends on the kind, while the two manager operations below pass constants.
  InvokeAccountsOperation(tid, ids_json, kind_.kick_id, &service::ITeamService::Invoke_KickUser, callback);
}

void TeamManager::InvokeAddTeamManagers(const std::string& tid, const std::string& ids_json,
                                        const OperationCallback& callback) {
  InvokeAccountsOperation(tid, ids_json, service::kNotificationIdTeamAddManager,
                          &service::ITeamService::Invoke_AddTeamManagers, callback);
}

void TeamManager::InvokeRemoveTeamManagers(const std::string& tid, const std::string& ids_json,
                                           const OperationCallback& callback) {
  InvokeAccountsOperation(tid, ids_json, service::kNotificationIdTeamRemoveManager,
                          &service::ITeamService::Invoke_RemoveTeamManagers, callback);
}

void TeamManager::InvokeLeaveTeam(const std::string& tid, const OperationCallback& callback) {
  const NotificationId kId = kind_.leave_id;
  if (!Present(tid, kId, tid, callback))
    return;
  // The reply type is the one dismissal uses too; only the data function differs, as leaving also
  // reports who left.
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_LeaveTeam(tid, Reply<service::TeamOperateParam>(kId, &LeaveData), callback);
}

void TeamManager::InvokeDismissTeam(const std::string& tid, const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdTeamDismiss;
  if (!Present(tid, kId, tid, callback))
    return;
  // NoData makes the event's "data" null, so the host learns the outcome from the code and the
  // team id alone.
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_DismissTeam(tid, Reply<service::TeamOperateParam>(kId, &NoData), callback);
}

void TeamManager::InvokeUpdateTeamInfo(const std::string& tid, const std::string& team_info_json,
                                       const OperationCallback& callback) {
  const NotificationId kId = kind_.update_id;
  base::core::Property team;
  Json::Value parsed;
  // The service is given only `team`, so the team id has to enter through this call. The flag from
  // the kind decides which settings are accepted. Parsing comes before the check for an empty id,
  // so bad JSON with an empty id is answered 10414.
  if (!team_input::ReadTeamUpdate(tid, team_info_json, kind_.updates_all_settings, team, parsed))
    return Refuse(kResMsgNotConvertible, kId, tid, parsed, team_info_json, callback);
  if (!Present(tid, kId, tid, callback))
    return;
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_UpdateTeamInfo(team, Reply<service::UpdateTeamParam>(kId, &TeamInfoData), callback);
}

void TeamManager::InvokeTeamJoinApply(const std::string& tid, const std::string& reason,
                                      const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalApplyTeam;
  // A text that is too long is reported under the super-team id, while the later refusals and the
  // reply use kId. That id cannot show up for a kind without the limit, because Fits then returns
  // true without answering.
  if (!Fits(reason.size(), service::kNotificationIdSuperTeamLocalApplyTeam, tid, ReasonData(), callback) ||
      !Present(tid, kId, tid, callback))
    return;
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_TeamJoinApply(tid, reason, Reply<service::TeamOperateParam>(kId, &NoData), callback);
}

void TeamManager::InvokePassTeamApply(const std::string& tid, const std::string& applicant,
                                      const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdTeamApplyPass;
  // Both refusals carry the team id, also when it is the applicant that is empty. With both empty
  // only the first check answers.
  if (!Present(tid, kId, tid, callback) || !Present(applicant, kId, tid, callback))
    return;
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_PassTeamApply(tid, applicant, Reply<service::TeamJoinApplyPassParam>(kId, &AccountData), callback);
}

void TeamManager::InvokeRejectTeamApply(const std::string& tid, const std::string& applicant,
                                        const std::string& reason, const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalRejectApply;
  // Length comes first: for a kind with the limit, an overlong reason with an empty applicant is
  // answered 10414 under the super-team id, not 414 under kId.
  if (!Fits(reason.size(), service::kNotificationIdSuperTeamLocalRejectApply, tid, ReasonData(), callback) ||
      !Present(tid, kId, tid, callback) || !Present(applicant, kId, tid, callback))
    return;
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_RejectTeamApply(tid, applicant, reason,
                                  Reply<service::TeamJoinApplyPassParam>(kId, &AccountData), callback);
}

void TeamManager::InvokeTransferTeam(const std::string& tid, const std::string& new_owner, bool leave,
                                     const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdTeamOwnerTransfer;
  if (!Present(tid, kId, tid, callback) || !Present(new_owner, kId, tid, callback))
    return;
  // `leave` goes to the service unchanged, and the event later shows the flag found in the answer.
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_TransferTeam(tid, new_owner, leave, Reply<service::TeamTransferParam>(kId, &TransferData),
                               callback);
}

void TeamManager::InvokeUpdateMyProperty(const std::string& member_json, const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalUpdateMemberProperty;
  base::core::Property member;
  Json::Value parsed;
  // The operation has no team id argument, so refusals report an empty one and a parse failure
  // returns the host's JSON as extension text. The reply brings its own team id.
  if (!team_input::ReadMyMemberUpdate(member_json, member, parsed))
    return Refuse(kResMsgNotConvertible, kId, std::string(), parsed, member_json, callback);
  if (auto teams = ServiceOrRefuse(kId, std::string(), callback))
    teams->Invoke_UpdateTeamList(member, Reply<service::TeamListUpdateParam>(kId, &MemberData), callback);
}

void TeamManager::InvokeUpdateOthersNick(const std::string& member_json, const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalUpdateOtherNick;
  base::core::Property member;
  Json::Value parsed;
  // Differs from the own-member update in the reader, the event id and the service method;
  // refusals and reply data have the same form.
  if (!team_input::ReadOtherNickUpdate(member_json, member, parsed))
    return Refuse(kResMsgNotConvertible, kId, std::string(), parsed, member_json, callback);
  if (auto teams = ServiceOrRefuse(kId, std::string(), callback))
    teams->Invoke_UpdateTeamOtherNick(member, Reply<service::TeamListUpdateParam>(kId, &MemberData), callback);
}

void TeamManager::InvokeAcceptTeamInvitation(const std::string& tid, const std::string& invitor,
                                             const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdTeamInviteAccept;
  if (!Present(tid, kId, tid, callback) || !Present(invitor, kId, tid, callback))
    return;
  // The answer type is the one used for applications, so "id" in the event is the account that
  // answer carries.
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_AcceptTeamInvitation(tid, invitor, Reply<service::TeamJoinApplyPassParam>(kId, &AccountData),
                                       callback);
}

void TeamManager::InvokeRejectTeamInvitation(const std::string& tid, const std::string& invitor,
                                             const std::string& reason, const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalRejectInvite;
  // The order is the same as for a rejected application: the reason's length, then the team id,
  // then the inviting account, each ending the call on failure.
  if (!Fits(reason.size(), service::kNotificationIdSuperTeamLocalRejectInvite, tid, ReasonData(), callback) ||
      !Present(tid, kId, tid, callback) || !Present(invitor, kId, tid, callback))
    return;
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_RejectTeamInvitation(tid, invitor, reason,
                                       Reply<service::TeamJoinApplyPassParam>(kId, &AccountData), callback);
}

void TeamManager::InvokeMuteMember(const std::string& tid, const std::string& accid, int32_t mute,
                                   const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalMuteMember;
  if (!Present(tid, kId, tid, callback) || !Present(accid, kId, tid, callback))
    return;
  // `mute` is passed on as given, with no range check on this side; the event reports the value in
  // the answer.
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_MuteMember(tid, accid, mute, Reply<service::TeamMuteMemberParam>(kId, &MuteMemberData), callback);
}

void TeamManager::InvokeMute(const std::string& tid, int32_t mute_type, const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalMute;
  if (!Present(tid, kId, tid, callback))
    return;
  // The kind picks only the data function. Code, event id and team id are reported alike, and with
  // MuteNoData the "data" is null.
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_Mute(tid, mute_type, Reply<service::TeamMuteParam>(kId, kind_.mute_reports_type ? &MuteData : &MuteNoData),
                       callback);
}

void TeamManager::InvokeGetTeamInfo(const std::string& tid, const OperationCallback& callback) {
  constexpr NotificationId kId = service::kNotificationIdLocalGetTeamInfo;
  if (!Present(tid, kId, tid, callback))
    return;
  // Reports through the same data function as an update, so the host finds the record under
  // "team_info" in both cases.
  if (auto teams = ServiceOrRefuse(kId, tid, callback))
    teams->Invoke_GetTeamInfo(tid, Reply<service::GetTeamInfoParam>(kId, &TeamInfoData), callback);
}

// The mute list is no team event: its second value is the count.
void TeamManager::InvokeGetMuteList(const std::string& tid, const OperationCallback& callback) {
  // Refuse is not used, as it would raise a team event and could reach the registered callback.
  // Without a callback nothing is reported at all. Capturing by reference is enough because the
  // lambda is only called before this method returns.
  const auto answer_now = [&callback, &tid](int32_t code) {
    if (callback)
      callback(code, 0, std::make_unique<std::string>(tid), std::make_unique<std::string>(),
               std::make_unique<std::string>());
  };
  if (tid.empty())
    return answer_now(kResParameterError);
  // Asked directly instead of through ServiceOrRefuse, which would answer in the form of a team
  // event. The service stays held until the method returns, past the call below.
  auto teams = kind_.teams();
  if (!teams)
    return answer_now(kResNotLogined);
  teams->Invoke_GetMuteList(
      tid, ToWeakCallback([this](base::core::IAsynCallbackParam* param) { CallbackGetMuteList(param); }), callback);
}

void TeamManager::CallbackGetMuteList(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  const auto* answer = dynamic_cast<const service::TeamGetMuteListParam*>(param);
  // There is no fallback to the registered callback here: its second value is a notification id,
  // whereas this answer puts a count there.
  if (!answer || !answer->callback)
    return;
  // Becomes an array with the first append; for an empty list it stays a JSON null, and that null
  // is what gets written out.
  Json::Value members;
  for (const base::core::Property& member : answer->members)
    members.append(TeamServiceHelper::TeamListPropertyToJsonValue(member));
  // Three muted members give 3 as the second value and an array of three records as the text. The
  // code is passed on unchanged, so the host must look at it before relying on a count of 0.
  answer->callback(answer->code, static_cast<int32_t>(answer->members.size()),
                   std::make_unique<std::string>(answer->tid),
                   std::make_unique<std::string>(base::extension::WriteStyledJson(members)),
                   std::make_unique<std::string>());
}

}  // namespace yub
