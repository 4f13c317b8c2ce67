// The team service's loading, dispatch, commands and their answers; pushes
// are in team_service_push.cc, the local data in team_service_data.cc.
#include "yub_service/service/team/team_service.h"

#include <utility>

#include "core/core/host_named_ids.h"
#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_db_helper.h"
#include "yub_service/service/team/team_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_TEAM;
constexpr int kDismissTimeoutS = 30;

// A missing core gives empty text instead of a null access. The uid is asked for on each call, so
// no copy can go stale here.
std::string CurrentUid() {
  auto core = IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

// A member model of the given tags.
base::core::Property Model(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  // Values are text even for numbers, so callers convert with std::to_string. A tag left out is
  // absent from the bag, which lets a model of one tag name a single field to change.
  return base::core::Property(base::core::Property::PropertyMap(tags));
}

// One time serves as both creation and update time. Type 1 at time 5000 gives tag 4 = "1", tags 10
// and 11 = "5000" and tag 9 = "1".
base::core::Property JoinedModel(int32_t type, uint64_t timetag) {
  const std::string t = std::to_string(timetag);
  return Model({{kTeamMemberTagType, std::to_string(type)},
                {kTeamMemberTagCreateTime, t},
                {kTeamMemberTagUpdateTime, t},
                {kTeamMemberTagValid, "1"}});
}

}  // namespace

// The store and its helper are passed as functions, so GetInstance runs when they are asked for
// and not while the service is being built. The explicit return types convert each pointer to its
// base interface.
TeamService::TeamService()
    : TeamService(base::core::SVID_YUB_TEAM, TeamFiles{[]() -> TeamStore* { return TeamDB::GetInstance(); },
                                                       []() -> TeamStoreHelper* { return TeamDBHelper::GetInstance(); }}) {}

// Takes the id and the store accessors from outside, so that a derived service can run the same
// commands over its own files.
TeamService::TeamService(uint16_t sid, TeamFiles files) : ITeamService(sid), files_(files) {}

TeamService::~TeamService() = default;

bool TeamService::OnLoad() {
  auto core = IYubCore_Get();
  // Both calls stand outside the || below on purpose: inside it, success of the first would skip
  // the second and leave the member data unopened. Without a core both are false and the service
  // works on the database.
  const bool doc_info = core && core->OpenData(this, kTeamDataSet, true, true, false);
  const bool doc_list = core && core->OpenData(this, kMemberDataSet, true, true, false);
  // Only an account whose saved document already holds team data keeps it
  // there; everyone else works on team.db.
  use_db_ = !(doc_info || doc_list);
  YLOG_APP("Team Service use database:{0}") << (use_db_ ? "db" : "doc");
  return OpenStoreOnce();
}

bool TeamService::OpenStore() { return Helper()->CreateDB(); }

int64_t TeamService::StoreThread() const { return kThreadTeamIO; }

// Closes the store first, then the two data sets OnLoad opened. The data sets are closed whether
// or not opening them succeeded; without a core only the store is closed.
void TeamService::OnUnLoad() {
  Helper()->CloseDB();
  if (auto core = IYubCore_Get()) {
    core->CloseData(kTeamDataSet);
    core->CloseData(kMemberDataSet);
  }
}

// False just for the three commands that deliver messages; a null frame and any other command give
// true. A new command that delivers messages needs its id added here to be treated like them.
bool TeamService::IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) {
  if (!notify)
    return true;
  const uint8_t cid = notify->frame.cid;
  return cid != kTeamCidReceiveMsg && cid != kTeamCidReceiveMsgs && cid != kTeamCidReceiveMsgSelf;
}

void TeamService::InvokeRaiseTeamEvent(int32_t code, NotificationId id, const std::string& tid,
                                       const std::string& result_json) {
  RaiseTeamEvent(code, id, tid, result_json);
}

void TeamService::RaiseTeamEvent(int32_t code, NotificationId id, const std::string& tid,
                                 const std::string& result_json) {
  TeamEventParam event;
  event.code = code;
  event.tid = tid;
  event.notification_id = id;
  event.result = result_json;
  // The event lives on this stack frame and is passed by address, so a receiver has to copy
  // whatever it wants to keep beyond the call.
  team_event_cb_.Run(&event);
}

// ---- commands ----

const TeamService::TeamCommand<CreateTeamRequest, CreateTeamResponse> TeamService::kCreateTeam{
    kSid, kTeamCidCreate, &TeamService::OnCreateTeamAnswer};
// In a row the template arguments fix the request and reply bodies, and the method named last
// takes the answer. A row without a second type uses the template's default reply.
const TeamService::TeamCommand<InviteUserRequest, InviteUserResponse> TeamService::kInviteUser{
    kSid, kTeamCidInvite, &TeamService::OnInviteUserAnswer};
// The reply body matters only on refusal: OnKickUserAnswer reads its account for kResForbidden and
// takes the kicked accounts from the request on success.
const TeamService::TeamCommand<KickUserRequest, KickUserForbiddenResponse> TeamService::kKickUser{
    kSid, kTeamCidKick, &TeamService::OnKickUserAnswer};
const TeamService::TeamCommand<UpdateTeamInfoRequest> TeamService::kUpdateTeamInfo{
    kSid, kTeamCidUpdateInfo, &TeamService::OnUpdateTeamInfoAnswer};
const TeamService::TeamCommand<LeaveTeamRequest, LeaveTeamResponse> TeamService::kLeaveTeam{
    kSid, kTeamCidLeave, &TeamService::OnLeaveAnswer};
const TeamService::TeamCommand<GetTeamInfoRequest, GetTeamInfoResponse> TeamService::kGetTeamInfo{
    kSid, kTeamCidGetInfo, &TeamService::OnGetTeamInfoAnswer};
// Not waited for: the server's answer arrives as push 10.
const TeamService::TeamCommand<BatchGetTeamInfoRequest> TeamService::kBatchGetTeamInfo{kSid, kTeamCidBatchGetInfo};
const TeamService::TeamCommand<GetTeamUserListRequest, GetTeamUserListResponse> TeamService::kGetTeamUserList{
    kSid, kTeamCidGetMembers, &TeamService::OnGetTeamUserListAnswer};
// The extra argument gives this command a waiting time of its own; the other rows leave it at the
// default.
const TeamService::TeamCommand<DismissTeamRequest> TeamService::kDismissTeam{
    kSid, kTeamCidDismiss, &TeamService::OnDismissAnswer, kDismissTimeoutS};
// The commands for applications and invitations share TeamTextsRequest. Texts() marks which of its
// two optional texts are present, so each sender has to pass the set its command needs.
const TeamService::TeamCommand<TeamTextsRequest, TeamJoinApplyResponse> TeamService::kTeamJoinApply{
    kSid, kTeamCidJoinApply, &TeamService::OnTeamJoinApplyAnswer};
const TeamService::TeamCommand<TeamTextsRequest> TeamService::kPassTeamApply{
    kSid, kTeamCidPassApply, &TeamService::OnPassTeamApplyAnswer};
const TeamService::TeamCommand<TeamTextsRequest> TeamService::kRejectTeamApply{
    kSid, kTeamCidRejectApply, &TeamService::OnRejectTeamApplyAnswer};
// Adding and removing managers send the same body. Only the command id and the answer method tell
// them apart, so a mix-up between the two rows would still compile.
const TeamService::TeamCommand<TeamAddManagersRequest> TeamService::kAddTeamManagers{
    kSid, kTeamCidAddManagers, &TeamService::OnAddTeamManagersAnswer};
const TeamService::TeamCommand<TeamAddManagersRequest> TeamService::kRemoveTeamManagers{
    kSid, kTeamCidRemoveManagers, &TeamService::OnRemoveTeamManagersAnswer};
const TeamService::TeamCommand<TeamTransferRequest> TeamService::kTransferTeam{
    kSid, kTeamCidTransfer, &TeamService::OnTransferTeamAnswer};
const TeamService::TeamCommand<TeamListUpdateRequest> TeamService::kUpdateTeamList{
    kSid, kTeamCidUpdateMyMember, &TeamService::OnUpdateTeamListAnswer};
const TeamService::TeamCommand<TeamListUpdateRequest> TeamService::kUpdateTeamOtherNick{
    kSid, kTeamCidUpdateOtherNick, &TeamService::OnUpdateTeamOtherNickAnswer};
const TeamService::TeamCommand<TeamTextsRequest, TeamInviteAcceptResponse> TeamService::kAcceptTeamInvitation{
    kSid, kTeamCidAcceptInvite, &TeamService::OnAcceptTeamInvitationAnswer};
const TeamService::TeamCommand<TeamTextsRequest> TeamService::kRejectTeamInvitation{
    kSid, kTeamCidRejectInvite, &TeamService::OnRejectTeamInvitationAnswer};
const TeamService::TeamCommand<TeamRoamingMsgsRequest, TeamRoamingMsgsResponse> TeamService::kGetRoamingMsgs{
    kSid, kTeamCidRoamingMsgs, &TeamService::OnGetRoamingMsgsAnswer};
const TeamService::TeamCommand<TeamQueryMsgsByKeywordRequest, TeamQueryMsgsByKeywordResponse>
    TeamService::kGetMsgsByKeyword{kSid, kTeamCidMsgsByKeyword, &TeamService::OnGetMsgsByKeywordAnswer};
const TeamService::TeamCommand<TeamMuteMemberRequest> TeamService::kMuteMember{
    kSid, kTeamCidMuteMember, &TeamService::OnMuteMemberAnswer};
const TeamService::TeamCommand<GetMuteListRequest, GetMuteListResponse> TeamService::kGetMuteList{
    kSid, kTeamCidGetMuteList, &TeamService::OnGetMuteListAnswer};
const TeamService::TeamCommand<TeamMsgAckRequest, TeamMsgAckResponse> TeamService::kTeamMsgAck{
    kSid, kTeamCidMsgAck, &TeamService::OnTeamMsgAckAnswer};
// Differs from kTeamMsgAck in the command id alone; both answers go through OnTeamMsgAckAnswer.
const TeamService::TeamCommand<TeamMsgAckRequest, TeamMsgAckResponse> TeamService::kTeamMsgQueryAckCount{
    kSid, kTeamCidMsgAckCount, &TeamService::OnTeamMsgAckAnswer};
const TeamService::TeamCommand<TeamMsgAckInfoRequest, TeamMsgAckInfoResponse> TeamService::kTeamMsgQueryAckInfo{
    kSid, kTeamCidMsgAckInfo, &TeamService::OnTeamMsgAckInfoAnswer};
const TeamService::TeamCommand<TeamMuteRequest> TeamService::kMute{kSid, kTeamCidMute, &TeamService::OnMuteAnswer};
const TeamService::TeamCommand<GetTListInvitorRequest, GetTListInvitorResponse> TeamService::kGetTListInvitor{
    kSid, kTeamCidGetInvitors, &TeamService::OnGetTListInvitorAnswer};

namespace {

// A null pointer marks a text as absent, which is not the same as a pointer to empty text: that
// sets the flag and carries an empty value. The texts are copied before returning, so pointers to
// the caller's parameters are fine.
TeamTextsRequest Texts(const std::string& tid, const TeamEventResultCallback& callback, const std::string* account,
                       const std::string* reason) {
  auto request = TeamRequestOf<TeamTextsRequest>(tid, callback);
  request.has_account = account != nullptr;
  request.has_reason = reason != nullptr;
  if (account)
    request.account = *account;
  if (reason)
    request.reason = *reason;
  return request;
}

// Builds the body for kicking and for adding and removing managers. It is passed where those rows
// name KickUserRequest and TeamAddManagersRequest, so these types must stay interchangeable with
// TeamAccountsRequest.
TeamAccountsRequest Accounts(const std::string& tid, const std::list<std::string>& accids,
                             const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<TeamAccountsRequest>(tid, callback);
  request.accids = accids;
  return request;
}

// Requests carry the team id as text while records hold it as a number under `tid_tag`, so the id
// is derived here and callers hand over just the record. That record must therefore have its id
// set.
TeamRecordRequest Record(const base::core::Property& record, uint32_t tid_tag, const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<TeamRecordRequest>(std::to_string(record.get_uint64(tid_tag)), callback);
  request.record = record;
  return request;
}

}  // namespace

void TeamService::Invoke_CreateTeam(const base::core::Property& info, const std::list<std::string>& accids,
                                    const std::string& postscript, const ReplyCallback& reply,
                                    const TeamEventResultCallback& callback) {
  // The team has no id yet, so the request starts with an empty one; OnCreateTeamAnswer takes the
  // real id from the server's reply.
  auto request = TeamRequestOf<CreateTeamRequest>(std::string(), callback);
  request.info = info;
  request.accids = accids;
  request.postscript = postscript;
  SendCommand(FROM_HERE, this, Row(kCreateTeam), std::move(request), reply);
}

// The two callbacks travel by different roads, here and in the similar senders below. `callback`
// is stored in the request, which the answer method gets back; `reply` goes to SendCommand and
// turns up there as the answer's reply_callback.
void TeamService::Invoke_InviteUser(const std::string& tid, const std::list<std::string>& accids,
                                    const std::string& invitation, const std::string& attachment,
                                    const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<InviteUserRequest>(tid, callback);
  request.accids = accids;
  request.invitation = invitation;
  request.attachment = attachment;
  SendCommand(FROM_HERE, this, Row(kInviteUser), std::move(request), reply);
}

void TeamService::Invoke_KickUser(const std::string& tid, const std::list<std::string>& accids,
                                  const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kKickUser), Accounts(tid, accids, callback), reply);
}

void TeamService::Invoke_LeaveTeam(const std::string& tid, const ReplyCallback& reply,
                                   const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kLeaveTeam), TeamRequestOf<LeaveTeamRequest>(tid, callback), reply);
}

void TeamService::Invoke_DismissTeam(const std::string& tid, const ReplyCallback& reply,
                                     const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kDismissTeam), TeamRequestOf<DismissTeamRequest>(tid, callback), reply);
}

void TeamService::Invoke_UpdateTeamInfo(const base::core::Property& info, const ReplyCallback& reply,
                                        const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kUpdateTeamInfo), Record(info, kTeamInfoTagId, callback), reply);
}

void TeamService::Invoke_GetTeamInfo(const std::string& tid, const ReplyCallback& reply,
                                     const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kGetTeamInfo), TeamRequestOf<GetTeamInfoRequest>(tid, callback), reply);
}

// No reply callback is passed, in keeping with the kBatchGetTeamInfo row, which names no answer
// method.
void TeamService::Invoke_BatchGetTeamInfo(uint64_t timetag) {
  BatchGetTeamInfoRequest request;
  request.timetag = timetag;
  SendCommand(FROM_HERE, this, Row(kBatchGetTeamInfo), std::move(request));
}

// Filled by hand because the callback here is a TeamMemberListCallback, not a
// TeamEventResultCallback. `ex` rides along in the request: OnGetTeamUserListAnswer needs it to
// know whether a caller waits, whether to replace the list and which timetag to store.
void TeamService::Invoke_GetTeamUserList(const std::string& tid, uint64_t timetag, const GetTeamUserListExParam& ex,
                                         const ReplyCallback& reply, const TeamMemberListCallback& callback) {
  GetTeamUserListRequest request;
  request.tid = tid;
  request.timetag = timetag;
  request.callback = callback;
  request.ex = ex;
  SendCommand(FROM_HERE, this, Row(kGetTeamUserList), std::move(request), reply);
}

// Goes without a reply callback: OnGetTListInvitorAnswer calls the callback kept in the request
// directly.
void TeamService::Invoke_GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                                         const TeamInvitorCallback& callback) {
  GetTListInvitorRequest request;
  request.invitor_tid = tid;
  request.accids = accids;
  request.invitor_callback = callback;
  SendCommand(FROM_HERE, this, Row(kGetTListInvitor), std::move(request));
}

void TeamService::Invoke_QueryMemberInvitorFromDB(const std::string& tid, const std::list<std::string>& accids,
                                                  const TeamInvitorCallback& callback) {
  // Not a command: answered from the team store, on the core thread where
  // the team's record is read.
  (void)PostCoreTask(FROM_HERE, ToWeakCallback([this, tid, accids, callback] {
                                   // The arguments were captured by value because the caller's
                                   // references may have ended by the time this task runs.
                                   DCHECK_ON_THREAD(kThreadCore);
                                   if (!callback)
                                     return;
                                   base::core::Property team;
                                   // An empty id, a team without a stored record and a team whose
                                   // member_valid is 0 are all answered with a parameter error,
                                   // and the store is not asked for invitors. The order counts:
                                   // GetTeamInfo has to fill `team` before its tag is read.
                                   if (tid.empty() || !GetTeamInfo(tid, team) ||
                                       team.get_int32(kTeamInfoTagMemberValid) == 0) {
                                     callback(base::core::kResParameterError, tid, {});
                                     return;
                                   }
                                   TeamDB::GetInstance()->GetTListInvitor(tid, accids, callback);
                                 }));
}

// Sends a reason but marks the account as absent; the accounts of the other application commands
// name the applicant being decided on.
void TeamService::Invoke_TeamJoinApply(const std::string& tid, const std::string& reason, const ReplyCallback& reply,
                                       const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kTeamJoinApply), Texts(tid, callback, nullptr, &reason), reply);
}

void TeamService::Invoke_PassTeamApply(const std::string& tid, const std::string& applicant,
                                       const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kPassTeamApply), Texts(tid, callback, &applicant, nullptr), reply);
}

void TeamService::Invoke_RejectTeamApply(const std::string& tid, const std::string& applicant,
                                         const std::string& reason, const ReplyCallback& reply,
                                         const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kRejectTeamApply), Texts(tid, callback, &applicant, &reason), reply);
}

void TeamService::Invoke_AddTeamManagers(const std::string& tid, const std::list<std::string>& accids,
                                         const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kAddTeamManagers), Accounts(tid, accids, callback), reply);
}

void TeamService::Invoke_RemoveTeamManagers(const std::string& tid, const std::list<std::string>& accids,
                                            const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kRemoveTeamManagers), Accounts(tid, accids, callback), reply);
}

void TeamService::Invoke_TransferTeam(const std::string& tid, const std::string& new_owner, bool leave,
                                      const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<TeamTransferRequest>(tid, callback);
  request.new_owner = new_owner;
  request.leave = leave;
  SendCommand(FROM_HERE, this, Row(kTransferTeam), std::move(request), reply);
}

void TeamService::Invoke_UpdateTeamList(const base::core::Property& member, const ReplyCallback& reply,
                                        const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kUpdateTeamList), Record(member, kTeamMemberTagTeamId, callback), reply);
}

// The record must carry the member's account as well as the team id, since
// OnUpdateTeamOtherNickAnswer picks the row to save by it. Invoke_UpdateTeamList has no such need,
// as its answer is saved under the current user.
void TeamService::Invoke_UpdateTeamOtherNick(const base::core::Property& member, const ReplyCallback& reply,
                                             const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kUpdateTeamOtherNick), Record(member, kTeamMemberTagTeamId, callback), reply);
}

// The invitor travels in the request's account field and comes back to the caller as the result's
// accid.
void TeamService::Invoke_AcceptTeamInvitation(const std::string& tid, const std::string& invitor,
                                              const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kAcceptTeamInvitation), Texts(tid, callback, &invitor, nullptr), reply);
}

void TeamService::Invoke_RejectTeamInvitation(const std::string& tid, const std::string& invitor,
                                              const std::string& reason, const ReplyCallback& reply,
                                              const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kRejectTeamInvitation), Texts(tid, callback, &invitor, &reason), reply);
}

void TeamService::Invoke_MuteMember(const std::string& tid, const std::string& accid, int32_t mute,
                                    const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<TeamMuteMemberRequest>(tid, callback);
  request.accid = accid;
  request.mute = mute;
  SendCommand(FROM_HERE, this, Row(kMuteMember), std::move(request), reply);
}

void TeamService::Invoke_GetMuteList(const std::string& tid, const ReplyCallback& reply,
                                     const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, Row(kGetMuteList), TeamRequestOf<GetMuteListRequest>(tid, callback), reply);
}

void TeamService::Invoke_Mute(const std::string& tid, int32_t mute_type, const ReplyCallback& reply,
                              const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<TeamMuteRequest>(tid, callback);
  request.mute_type = mute_type;
  SendCommand(FROM_HERE, this, Row(kMute), std::move(request), reply);
}

// `msg_ids` is not interpreted here. It stays in the request so that OnTeamMsgAckAnswer can return
// it with the result, even when the command failed.
void TeamService::Invoke_TeamMsgAck(const std::string& tid, const std::list<base::core::Property>& keys,
                                    const std::map<std::string, std::string>& msg_ids, const ReplyCallback& reply,
                                    const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<TeamMsgAckRequest>(tid, callback);
  request.keys = keys;
  request.msg_ids = msg_ids;
  SendCommand(FROM_HERE, this, Row(kTeamMsgAck), std::move(request), reply);
}

void TeamService::Invoke_TeamMsgQueryAckCount(const std::list<base::core::Property>& keys,
                                              const std::map<std::string, std::string>& msg_ids,
                                              const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  // The count is asked for by message keys and not for one team, so the request carries an empty
  // team id.
  auto request = TeamRequestOf<TeamMsgAckRequest>(std::string(), callback);
  request.keys = keys;
  request.msg_ids = msg_ids;
  SendCommand(FROM_HERE, this, Row(kTeamMsgQueryAckCount), std::move(request), reply);
}

void TeamService::Invoke_TeamMsgQueryAckInfo(const std::string& tid, const base::core::Property& key,
                                             const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<TeamMsgAckInfoRequest>(tid, callback);
  // The message key takes the request's record field; the answer returns the key from the server's
  // reply, not this one.
  request.record = key;
  SendCommand(FROM_HERE, this, Row(kTeamMsgQueryAckInfo), std::move(request), reply);
}

void TeamService::Invoke_GetRoamingMsgs(const std::string& session_id, const QueryMsglogOnlineRequestParam& request,
                                        const QueryMsglogOnlineReply& reply,
                                        const QueryMsglogResultCallback& callback) {
  TeamRoamingMsgsRequest body;
  body.tid = session_id;
  body.query = request;
  body.callback = callback;
  // SendCommand's callback knows only the base parameter type. The downcast holds because
  // OnGetRoamingMsgsAnswer answers with a QueryMsglogOnlineParam; changing the type there without
  // changing it here would make this cast undefined behaviour.
  SendCommand(FROM_HERE, this, Row(kGetRoamingMsgs), std::move(body), [reply](base::core::IAsynCallbackParam* param) {
    if (reply)
      reply(*static_cast<QueryMsglogOnlineParam*>(param));
  });
}

void TeamService::Invoke_GetMsgsByKeyword(const std::string& session_id,
                                          const QueryMsgsByKeywordOnlineRequestParam& request,
                                          const QueryMsglogOnlineReply& reply,
                                          const QueryMsglogResultCallback& callback) {
  TeamQueryMsgsByKeywordRequest body;
  body.tid = session_id;
  body.query = request;
  body.callback = callback;
  // Relies on OnGetMsgsByKeywordAnswer answering with a QueryMsglogOnlineParam. The caller's
  // function is captured by value, since the answer comes after this method has returned, and an
  // empty one is skipped.
  SendCommand(FROM_HERE, this, Row(kGetMsgsByKeyword), std::move(body), [reply](base::core::IAsynCallbackParam* param) {
    if (reply)
      reply(*static_cast<QueryMsglogOnlineParam*>(param));
  });
}

// ---- answers ----

bool TeamService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  // An error code is logged but does not stop delivery. The answer methods need it:
  // kResInvitePending still means a created team, and after kResNotMember the local data is
  // cleaned up. The cast makes the 8-bit command id print as a number and not as a character.
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Team Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                           << frame.res;
  return DeliverAnswer(frame, body, callback);
}

// Stores a new team in three steps: the team with the current user marked as a valid member, the
// invited accounts, and the current user as owner. The team's list time serves as the creation and
// update time of all these member rows.
void TeamService::OnCreateTeam(const std::list<std::string>& accids, const base::core::Property& team,
                               bool invite_pending) {
  base::core::Property copy = team;
  copy.put_int32(kTeamInfoTagMemberValid, 1);
  SaveTeamData(copy, true);
  const std::string tid = std::to_string(team.get_uint64(kTeamInfoTagId));
  const uint64_t timetag = team.get_uint64(kTeamInfoTagListTime);
  SaveUsersData(tid, accids, JoinedModel(invite_pending ? kTeamMemberTypeInvitee : kTeamMemberTypeNormal, timetag),
                true);
  SaveUserData(tid, CurrentUid(), JoinedModel(kTeamMemberTypeOwner, timetag));
}

void TeamService::OnCreateTeamAnswer(CommandAnswer<CreateTeamRequest, CreateTeamResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<CreateTeamParam>(answer);
  // kResInvitePending counts as success: the team exists, but its invitees are saved as
  // kTeamMemberTypeInvitee instead of normal members.
  if (answer.code == base::core::ResultOk || answer.code == kResInvitePending) {
    param.tid = std::to_string(answer.reply.info.get_uint64(kTeamInfoTagId));
    param.accids = answer.request.accids;
    param.failed_accids = answer.reply.failed_accids;
    // Failed accounts are taken out before anything is saved: with a, b and c invited and b
    // failed, a and c are stored, and the caller gets both lists.
    if (!param.failed_accids.empty())
      param.accids.remove_if(FilterMetrod(param.failed_accids));
    OnCreateTeam(param.accids, answer.reply.info, answer.code == kResInvitePending);
  }
  // Reached for every code, so a failed command still answers its caller, with the code and
  // without a new team id.
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnInviteUserAnswer(CommandAnswer<InviteUserRequest, InviteUserResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<InviteUserParam>(answer);
  // Has to be set before OnInvited, which strikes the failed accounts from this list and saves
  // what is left.
  param.accids = answer.request.accids;
  OnInvited(answer.code, answer.reply.failed_accids, answer.reply.timetag, param);
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnInvited(int32_t code, const std::list<std::string>& failed_accids, uint64_t timetag,
                            InviteUserParam& param) {
  // Only this code brings a list of failed accounts worth reading. Striking them here keeps people
  // who were not invited out of the member rows saved below.
  if (code == kResSomeNotInvited) {
    param.failed_accids = failed_accids;
    param.accids.remove_if(FilterMetrod(param.failed_accids));
  }
  if (code == base::core::ResultOk || code == kResInvitePending || code == kResSomeNotInvited) {
    base::core::Property team;
    // An invitee is stored as waiting only when the code allows it, the team is known locally, its
    // type is 1 and its be_invite_mode is 0. An unknown team ends the chain early and its invitees
    // are saved as normal members. GetTeamInfo must stay ahead of the two tag checks, which read
    // what it filled in.
    const bool must_accept = InviteesWaitOn(code) && GetTeamInfo(param.tid, team) &&
                             team.get_int32(kTeamInfoTagType) == 1 && team.get_int32(kTeamInfoTagBeInviteMode) == 0;
    SaveUsersData(param.tid, param.accids,
                  JoinedModel(must_accept ? kTeamMemberTypeInvitee : kTeamMemberTypeNormal, timetag), true);
  }
}

void TeamService::OnKickUserAnswer(CommandAnswer<KickUserRequest, KickUserForbiddenResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<KickUserParam>(answer);
  // The result's accounts mean different things by code: after success they are the kicked
  // members, whose rows are deleted; after kResForbidden they hold the one account the server
  // named, and nothing is deleted. Other codes leave the list unset here.
  if (answer.code == base::core::ResultOk) {
    param.accids = answer.request.accids;
    DeleteUsersData(param.tid, param.accids, true);
  } else if (answer.code == base::core::kResForbidden) {
    param.accids = {answer.reply.accid};
  }
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnUpdateTeamInfoAnswer(CommandAnswer<UpdateTeamInfoRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<UpdateTeamParam>(answer);
  // The answer brings no team record, so the one that was sent is both saved and returned. It
  // holds the tags the caller set, and on failure it is returned without being saved.
  param.record = answer.request.record;
  if (answer.code == base::core::ResultOk)
    SaveTeamData(param.record, true);
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnLeaveAnswer(CommandAnswer<LeaveTeamRequest, LeaveTeamResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamOperateParam>(answer);
  // Success cleans up the team the reply names. kResNotMember and kResTeamGone mean there is
  // nothing left to leave, so the local data goes as well, under the id from the request, while
  // the caller still gets the error code.
  if (answer.code == base::core::ResultOk)
    CleanTeam(answer.reply.tid, false);
  else if (answer.code == kResNotMember || answer.code == kResTeamGone)
    CleanTeam(param.tid, false);
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnGetTeamInfoAnswer(CommandAnswer<GetTeamInfoRequest, GetTeamInfoResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<GetTeamInfoParam>(answer);
  // The record is handed to the caller only; this method saves nothing, unlike the answers that
  // change a team.
  if (answer.code == base::core::ResultOk)
    param.record = answer.reply.record;
  AnswerTeamCaller(answer.reply_callback, param);
}

// Serves two kinds of fetch, told apart by ex.reply_to_caller. A waiting caller gets a parameter
// through its reply callback. Any other fetch is reported by a team event and, on success, by the
// sync service's callback as well. The local store is updated in the same way for both, except
// that a waiting caller's writes are not asynchronous.
void TeamService::OnGetTeamUserListAnswer(CommandAnswer<GetTeamUserListRequest, GetTeamUserListResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  const GetTeamUserListRequest& request = answer.request;
  const GetTeamUserListExParam& ex = request.ex;
  if (answer.code == base::core::ResultOk) {
    GetTeamUserListResponse& reply = answer.reply;
    // A waiting caller's next local query must see the new list at once.
    const bool async = !ex.reply_to_caller;
    // Either side can ask for a full replacement: the server by marking the reply as complete, or
    // the request through its own flag. Otherwise the reply is a set of changes laid over the
    // stored list.
    const bool replace = reply.sync_all || ex.replace_all;
    if (replace) {
      YLOG_APP("Get team users sync all flag: {0}") << reply.tid;
      // Has to come before the new rows are saved, or it would wipe them. It also removes members
      // who are missing from a complete list and so would not be named as invalid.
      DeleteUsersData(reply.tid, async);
    }
    std::list<base::core::Property> valid;
    std::list<std::string> invalid;
    // Splits the reply by the valid flag. Valid members are moved out, which empties them in
    // `reply`; for invalid ones the account is enough, since their rows are only deleted.
    for (base::core::Property& member : reply.members) {
      if (member.get_int32(kTeamMemberTagValid) != 0)
        valid.push_back(std::move(member));
      else
        invalid.push_back(member.get_string(kTeamMemberTagAccid));
    }
    // The count is known only from a complete list: five members of which two are invalid give 3.
    // For a set of changes the same sum would count just the changed members, so it is not
    // written.
    if (replace)
      SaveTeamData(Model({{kTeamInfoTagId, request.tid}, {kTeamInfoTagMemberCount, std::to_string(valid.size())}}),
                   async);
    SaveUsersData(reply.tid, valid, async);
    DeleteUsersData(reply.tid, invalid, async);
    // Follows the row updates, so the list is not marked as current before its data was handed
    // over. The value is the one the request carried, and it is set for both values of the last
    // argument.
    SetTimetagForTeamUserList(request.tid, ex.list_timetag, false);
    SetTimetagForTeamUserList(request.tid, ex.list_timetag, true);
    if (!ex.reply_to_caller) {
      if (ISyncService* sync = GetSyncService())
        sync->InvokeSyncCallback(kSyncItemTeamMember, kSyncDataStatusCompleted, request.tid);
    }
  }
  // Stands outside the success check, so listeners also learn of a failed fetch through the code.
  // The return keeps this kind of fetch from reaching the caller's answer below.
  if (!ex.reply_to_caller) {
    RaiseTeamEvent(answer.code, kNotificationIdLocalGetTeamList, request.tid, std::string());
    return;
  }
  // Carries no member records: the waiting caller reads them from the local store, which was
  // updated above before this answer is given.
  TGetTeamUsersExParam<TeamMemberListCallback> param;
  param.code = answer.code;
  param.tid = request.tid;
  param.include_member_info = ex.include_member_info;
  param.json_extension = ex.json_extension;
  param.callback = request.callback;
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnDismissAnswer(CommandAnswer<DismissTeamRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamOperateParam>(answer);
  // A user who is not a member has no team left here either, so that error cleans up like success.
  // CleanTeam gets true for a dismissed team, while the answers for leaving, handing over with
  // leave and declining an invitation pass false.
  if (answer.code == base::core::ResultOk || answer.code == kResNotMember)
    CleanTeam(param.tid, true);
  AnswerTeamCaller(answer.reply_callback, param);
}

// The common end of an application accepted at once and of an accepted invitation. The reply's
// record is copied so that member_valid can be set to 1 before it is used.
void TeamService::OnJoinedTeam(const std::string& tid, const base::core::Property& team) {
  base::core::Property copy = team;
  copy.put_int32(kTeamInfoTagMemberValid, 1);
  // Runs while the store still holds the team's earlier record; after SaveTeamData the earlier
  // values can no longer be read.
  SyncTeamList(tid, copy);
  SaveTeamData(copy, true);
  SaveUserData(tid, CurrentUid(), JoinedModel(kTeamMemberTypeNormal, copy.get_uint64(kTeamInfoTagListTime)));
}

void TeamService::OnTeamJoinApplyAnswer(CommandAnswer<TeamTextsRequest, TeamJoinApplyResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamOperateParam>(answer);
  const std::string& tid = param.tid;
  const base::core::Property& team = answer.reply.record;
  // The user is not in the team yet, so member_valid is not set as OnJoinedTeam would do, and the
  // user's own row gets the applying type.
  if (answer.code == kResApplyPending) {
    SaveTeamData(team, true);
    base::core::Property stored;
    (void)GetTeamInfo(tid, stored);
    // Taken from the stored record and not from the reply. A failed read is not treated as an
    // error, which is why the result of GetTeamInfo is dropped.
    const uint64_t timetag = stored.get_uint64(kTeamInfoTagListTime);
    SaveUserData(tid, CurrentUid(), JoinedModel(kTeamMemberTypeApplying, timetag));
    // The owner joins the member list only as an account the host can name.
    const std::string owner = team.get_string(kTeamInfoTagCreator);
    if (base::core::HostCanName(owner, "a team's owner"))
      SaveUserData(tid, owner, JoinedModel(kTeamMemberTypeOwner, timetag));
  } else if (answer.code == base::core::ResultOk) {
    OnJoinedTeam(tid, team);
  }
  AnswerTeamCaller(answer.reply_callback, param);
}

// Turns the applicant's row into a normal member; "0" is kTeamMemberTypeNormal as text. The result
// names the applicant from the request, so the caller learns on failure too whom it was about.
void TeamService::OnPassTeamApplyAnswer(CommandAnswer<TeamTextsRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamJoinApplyPassParam>(answer);
  param.accid = answer.request.account;
  if (answer.code == base::core::ResultOk)
    SaveUserData(param.tid, param.accid, Model({{kTeamMemberTagType, "0"}}));
  AnswerTeamCaller(answer.reply_callback, param);
}

// The counterpart of OnPassTeamApplyAnswer: a rejected applicant's row is deleted instead of
// changed. After a failed command the row stays, so the application can still be decided.
void TeamService::OnRejectTeamApplyAnswer(CommandAnswer<TeamTextsRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamJoinApplyPassParam>(answer);
  param.accid = answer.request.account;
  if (answer.code == base::core::ResultOk)
    DeleteUserData(param.tid, param.accid);
  AnswerTeamCaller(answer.reply_callback, param);
}

// "2" is kTeamMemberTypeManager as text. The model has only the type tag, so the accounts' nick,
// times and other fields are not part of the change.
void TeamService::OnAddTeamManagersAnswer(CommandAnswer<TeamAddManagersRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamAddManagersParam>(answer);
  param.accids = answer.request.accids;
  if (answer.code == base::core::ResultOk)
    SaveUsersData(param.tid, param.accids, Model({{kTeamMemberTagType, "2"}}), true);
  AnswerTeamCaller(answer.reply_callback, param);
}

// Removing a manager changes the role back to normal ("0") and keeps the account in the team;
// member rows are not deleted here.
void TeamService::OnRemoveTeamManagersAnswer(CommandAnswer<TeamAddManagersRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamAddManagersParam>(answer);
  param.accids = answer.request.accids;
  if (answer.code == base::core::ResultOk)
    SaveUsersData(param.tid, param.accids, Model({{kTeamMemberTagType, "0"}}), true);
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnTransferTeamAnswer(CommandAnswer<TeamTransferRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamTransferParam>(answer);
  param.new_owner = answer.request.new_owner;
  param.leave = answer.request.leave;
  if (answer.code == base::core::ResultOk) {
    // When the old owner leaves too, the whole team is cleaned up locally and no roles need
    // changing. Otherwise two rows change: the new owner gets "1" and the current user drops to
    // "0", so that the list does not show two owners.
    if (param.leave) {
      CleanTeam(param.tid, false);
    } else {
      SaveUserData(param.tid, param.new_owner, Model({{kTeamMemberTagType, "1"}}));
      SaveUserData(param.tid, CurrentUid(), Model({{kTeamMemberTagType, "0"}}));
    }
  }
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnUpdateTeamListAnswer(CommandAnswer<TeamListUpdateRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamListUpdateParam>(answer);
  param.record = answer.request.record;
  // Saved under the current user whatever account the record names, because this command changes
  // the caller's own member row.
  if (answer.code == base::core::ResultOk)
    SaveUserData(param.tid, CurrentUid(), param.record);
  AnswerTeamCaller(answer.reply_callback, param);
}

// Takes the row to change from the account inside the record, where OnUpdateTeamListAnswer uses
// the current user.
void TeamService::OnUpdateTeamOtherNickAnswer(CommandAnswer<TeamListUpdateRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamListUpdateParam>(answer);
  param.record = answer.request.record;
  if (answer.code == base::core::ResultOk)
    SaveUserData(param.tid, param.record.get_string(kTeamMemberTagAccid), param.record);
  AnswerTeamCaller(answer.reply_callback, param);
}

// The accid in the result is the invitor from the request, not the account that joined;
// OnJoinedTeam saves the current user's own row.
void TeamService::OnAcceptTeamInvitationAnswer(CommandAnswer<TeamTextsRequest, TeamInviteAcceptResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamJoinApplyPassParam>(answer);
  param.accid = answer.request.account;
  if (answer.code == base::core::ResultOk)
    OnJoinedTeam(param.tid, answer.reply.record);
  AnswerTeamCaller(answer.reply_callback, param);
}

// Declining drops what is held locally about the team. After a failure the data stays, so the
// invitation can still be answered.
void TeamService::OnRejectTeamInvitationAnswer(CommandAnswer<TeamTextsRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamJoinApplyPassParam>(answer);
  param.accid = answer.request.account;
  if (answer.code == base::core::ResultOk)
    CleanTeam(param.tid, false);
  AnswerTeamCaller(answer.reply_callback, param);
}

namespace {

// Builds the part that both history answers share. The messages are taken by non-const reference
// because success moves them out of the reply; after an error the count and the list keep their
// defaults. The session type set here is a starting value that the roaming answer replaces.
template <typename Request>
QueryMsglogOnlineParam HistoryParam(int32_t code, const Request& request, std::list<base::core::Property>& msgs) {
  QueryMsglogOnlineParam param;
  param.res_code = code;
  param.session_id = request.tid;
  param.session_type = "1";
  param.callback = request.callback;
  if (code == base::core::ResultOk) {
    // The count must be read before the move below, as the size of a moved-from list is not
    // something to rely on.
    param.count = static_cast<uint32_t>(msgs.size());
    param.msgs = std::move(msgs);
  }
  return param;
}

}  // namespace

void TeamService::OnGetRoamingMsgsAnswer(CommandAnswer<TeamRoamingMsgsRequest, TeamRoamingMsgsResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  QueryMsglogOnlineParam param = HistoryParam(answer.code, answer.request, answer.reply.records);
  // Replaces the "1" from HistoryParam, so a service with another session type can supply its own
  // here.
  param.session_type = HistorySessionType();
  // The two flags are the caller's wishes and come from the request; they are passed along with
  // the messages for whoever handles the result.
  param.need_save_to_local = answer.request.query.need_save_to_local;
  param.need_auto_download_attachment = answer.request.query.need_auto_download_attachment;
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnGetMsgsByKeywordAnswer(
    CommandAnswer<TeamQueryMsgsByKeywordRequest, TeamQueryMsgsByKeywordResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  // Keeps the session type from HistoryParam and sets neither of the save and download flags that
  // the roaming answer copies.
  QueryMsglogOnlineParam param = HistoryParam(answer.code, answer.request, answer.reply.records);
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnMuteMemberAnswer(CommandAnswer<TeamMuteMemberRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamMuteMemberParam>(answer);
  // Account and mute value come from the request and are returned for any code, but the member's
  // row changes only on success, with the number stored as text.
  param.accid = answer.request.accid;
  param.mute = answer.request.mute;
  if (answer.code == base::core::ResultOk)
    SaveUserData(param.tid, param.accid, Model({{kTeamMemberTagMute, std::to_string(param.mute)}}));
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnGetMuteListAnswer(CommandAnswer<GetMuteListRequest, GetMuteListResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamGetMuteListParam>(answer);
  // The list is moved to the caller and not saved, so after an error the caller sees only the code
  // and an unset list.
  if (answer.code == base::core::ResultOk)
    param.members = std::move(answer.reply.members);
  AnswerTeamCaller(answer.reply_callback, param);
}

// Answers both the acknowledgement and the count query. The ids go back for every code so the
// caller can match the result to its messages; records are there only on success.
void TeamService::OnTeamMsgAckAnswer(CommandAnswer<TeamMsgAckRequest, TeamMsgAckResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamMsgAckPropsParam>(answer);
  param.msg_ids = answer.request.msg_ids;
  if (answer.code == base::core::ResultOk)
    param.records = std::move(answer.reply.records);
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnTeamMsgAckInfoAnswer(CommandAnswer<TeamMsgAckInfoRequest, TeamMsgAckInfoResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamMsgAckInfoParam>(answer);
  // The key and both account lists are set on success alone, so a caller has to look at the code
  // before taking an empty list to mean that nobody read the message.
  if (answer.code == base::core::ResultOk) {
    param.key = answer.reply.key;
    param.read_accids = std::move(answer.reply.read_accids);
    param.unread_accids = std::move(answer.reply.unread_accids);
  }
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnMuteAnswer(CommandAnswer<TeamMuteRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamMuteParam>(answer);
  param.mute_type = answer.request.mute_type;
  if (answer.code == base::core::ResultOk) {
    const std::string type = std::to_string(param.mute_type);
    // One value is written under two tags: a mute_type of 3 stores "3" as both mute_all and
    // mute_type, keeping the two in step. The team id is part of the model because SaveTeamData
    // takes no separate id.
    SaveTeamData(Model({{kTeamInfoTagId, param.tid}, {kTeamInfoTagMuteAll, type}, {kTeamInfoTagMuteType, type}}),
                 true);
  }
  AnswerTeamCaller(answer.reply_callback, param);
}

void TeamService::OnGetTListInvitorAnswer(CommandAnswer<GetTListInvitorRequest, GetTListInvitorResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  const GetTListInvitorRequest& request = answer.request;
  // The callback is the only way out of this method, so without one there is nothing to do.
  if (!request.invitor_callback)
    return;
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::map<std::string, std::string>& kNone = *new std::map<std::string, std::string>;
  // Called for every code; an error passes the empty map, so the receiver tells a failure from a
  // result without invitors by the code.
  request.invitor_callback(answer.code, request.invitor_tid,
                           answer.code == base::core::ResultOk ? answer.reply.invitors : kNone);
}

}  // namespace service
}  // namespace yub
