// The super-team service's loading, its own commands and their answers;
// pushes are in super_team_service_push.cc. What it shares with the team
// service runs there, under this service's ids and files.
#include "yub_service/service/team/super_team_service.h"

#include <atomic>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/team/super_team_db.h"
#include "yub_service/service/team/super_team_tags.h"
#include "yub_service/service/team/team_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_SUPER_TEAM;
// In seconds. The request stays open while the list's frames come in and is answered only by the
// list's end.
constexpr int kMemberListTimeoutS = 60;
// A member list the host asked for is answered a moment after its last
// frame, once the team thread has stored the frames' members.
std::atomic<int64_t>& MemberListAnswerDelayMs() {
  // Atomic because the setter may run on another thread than the core thread, which reads the
  // value when a list ends. A function-local static is initialised on first use, whatever the
  // order of the program's other statics.
  static std::atomic<int64_t> delay_ms{3000};
  return delay_ms;
}

// The super-team command of each team command the two services share.
struct CidPair {
  uint8_t team;
  uint8_t super;
};
// Searched by OwnCommand from the team id to the super-team id. The first match wins, so a team
// command should stand here once. Invite, leave, member list, mute member, session ack and recall
// are absent because they are sent through the command rows below, which already name super-team
// ids.
constexpr CidPair kSharedCommands[] = {
    {kTeamCidCreate, kSuperTeamCidCreate},
    {kTeamCidKick, kSuperTeamCidKick},
    {kTeamCidUpdateInfo, kSuperTeamCidUpdateInfo},
    {kTeamCidGetInfo, kSuperTeamCidGetInfo},
    {kTeamCidBatchGetInfo, kSuperTeamCidBatchGetInfo},
    {kTeamCidDismiss, kSuperTeamCidDismiss},
    {kTeamCidJoinApply, kSuperTeamCidJoinApply},
    {kTeamCidPassApply, kSuperTeamCidPassApply},
    {kTeamCidRejectApply, kSuperTeamCidRejectApply},
    {kTeamCidAddManagers, kSuperTeamCidAddManagers},
    {kTeamCidRemoveManagers, kSuperTeamCidRemoveManagers},
    {kTeamCidTransfer, kSuperTeamCidTransfer},
    {kTeamCidUpdateMyMember, kSuperTeamCidUpdateMyMember},
    {kTeamCidUpdateOtherNick, kSuperTeamCidUpdateOtherNick},
    {kTeamCidAcceptInvite, kSuperTeamCidAcceptInvite},
    {kTeamCidRejectInvite, kSuperTeamCidRejectInvite},
    {kTeamCidRoamingMsgs, kSuperTeamCidRoamingMsgs},
    {kTeamCidGetMuteList, kSuperTeamCidGetMuteList},
    {kTeamCidMsgAckCount, kSuperTeamCidMsgAckCount},
    {kTeamCidMsgAckInfo, kSuperTeamCidMsgAckInfo},
    {kTeamCidMute, kSuperTeamCidMute},
};

// The team notification whose handling each super-team notification shares.
struct IdPair {
  NotificationId super;
  NotificationId team;
};
// Searched by NotificationKind in the opposite direction to the table above: from the super-team
// id to the team id.
constexpr IdPair kSharedNotifications[] = {
    {kNotificationIdSuperTeamInvite, kNotificationIdTeamInvite},
    {kNotificationIdSuperTeamKick, kNotificationIdTeamKick},
    {kNotificationIdSuperTeamLeave, kNotificationIdTeamLeave},
    {kNotificationIdSuperTeamUpdate, kNotificationIdTeamUpdate},
    {kNotificationIdSuperTeamDismiss, kNotificationIdTeamDismiss},
    {kNotificationIdSuperTeamOwnerTransfer, kNotificationIdTeamOwnerTransfer},
    {kNotificationIdSuperTeamAddManager, kNotificationIdTeamAddManager},
    {kNotificationIdSuperTeamRemoveManager, kNotificationIdTeamRemoveManager},
    {kNotificationIdSuperTeamMuteMember, kNotificationIdTeamMuteMember},
    {kNotificationIdSuperTeamApplyPass, kNotificationIdTeamApplyPass},
    {kNotificationIdSuperTeamInviteAccept, kNotificationIdTeamInviteAccept},
};

// This and the next function are handed to the base class in the constructor. They are how the
// shared team code reaches super_team.db instead of the team service's own file.
TeamStore* SuperTeamFile() { return SuperTeamDB::GetInstance(); }
TeamStoreHelper* SuperTeamFileHelper() { return SuperTeamDBHelper::GetInstance(); }

}  // namespace

// Each of these rows ties a command id to its request body, its reply body and the method that
// gets the answer. A row that names no reply type falls back to NoReply, so its handler has only
// the code and the request to work with.
const SuperTeamService::SuperTeamCommand<InviteSuperUserRequest, InviteSuperUserResponse>
    SuperTeamService::kInviteUser{kSid, kSuperTeamCidInvite, &SuperTeamService::OnInviteUserAnswer};
const SuperTeamService::SuperTeamCommand<LeaveTeamRequest> SuperTeamService::kLeaveTeam{
    kSid, kSuperTeamCidLeave, &SuperTeamService::OnLeaveAnswer};
// The reply body here is just the closing time tag. The members themselves arrive earlier in
// separate frames, which OnWaitablePacket takes while this request is still open.
const SuperTeamService::SuperTeamCommand<SuperTeamService::MemberListRequest, SuperTeamService::MemberListEnd>
    SuperTeamService::kGetTeamUserList{kSid, kSuperTeamCidGetMembers, &SuperTeamService::OnGetTeamUserListAnswer,
                                       kMemberListTimeoutS};
const SuperTeamService::SuperTeamCommand<SuperTeamMuteMemberRequest> SuperTeamService::kMuteMember{
    kSid, kSuperTeamCidMuteMember, &SuperTeamService::OnMuteMemberAnswer};
const SuperTeamService::SuperTeamCommand<SuperTeamMsgAckRequest> SuperTeamService::kTeamSessionAck{
    kSid, kSuperTeamCidSessionAck, &SuperTeamService::OnTeamSessionAckAnswer};

// The last argument is positional, so the timeout before it has to be spelled out even though this
// row has no timeout of its own.
const SuperTeamService::SuperTeamCommand<RecallMsgRequest> SuperTeamService::kRecallMsg{
    kSid, kSuperTeamCidRecall, &SuperTeamService::OnRecallMsgAnswer, kCoreTimeout, Unposted::kRefused};

SuperTeamService::SuperTeamService() : TeamService(kSid, TeamFiles{&SuperTeamFile, &SuperTeamFileHelper}) {}
SuperTeamService::~SuperTeamService() = default;

// Changes one value for the whole process. It is read when a list ends, so answers already posted
// keep the delay they were posted with. Anything finer than a millisecond is lost in the
// conversion.
void SuperTeamService::SetMemberListAnswerDelay(base::TimeDelta delay) {
  MemberListAnswerDelayMs() = delay.InMilliseconds();
}

SuperTeamService* GetSuperTeamService() { return base::core::ServiceOf<SuperTeamService>(IYubCore_Get()); }

bool SuperTeamService::OnLoad() { return OpenStoreOnce(); }

void SuperTeamService::OnUnLoad() { (void)Helper()->CloseDB(); }

bool SuperTeamService::IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) {
  // A null frame counts as one to be marked read, like every command except the two message pushes
  // tested below.
  if (!notify)
    return true;
  return notify->frame.cid != kSuperTeamCidReceiveMsg && notify->frame.cid != kSuperTeamCidReceiveMsgSync;
}

// Rewrites `cid` in place: kTeamCidKick comes back as kSuperTeamCidKick. Without a match `cid`
// keeps the team service's number and an error is logged, so a newly shared team command needs its
// pair in kSharedCommands. The timeout is left as the caller set it.
void SuperTeamService::OwnCommand(uint8_t& cid, int& timeout_s) const {
  (void)timeout_s;
  for (const CidPair& pair : kSharedCommands) {
    if (pair.team == cid) {
      cid = pair.super;
      return;
    }
  }
  // Every command the team service sends for this one is in the table or
  // has its own row here.
  YLOG_ERR("SuperTeam Service has no command for team command {0}") << static_cast<int>(cid);
}

// Turns a super-team notification into the team one whose handling it shares:
// kNotificationIdSuperTeamKick gives kNotificationIdTeamKick. An id that is not in the table is
// returned unchanged.
NotificationId SuperTeamService::NotificationKind(NotificationId id) const {
  for (const IdPair& pair : kSharedNotifications) {
    if (pair.super == id)
      return pair.team;
  }
  return id;
}

// A narrower question than whether the invite reply has a body:
// InviteSuperUserResponse::ReadsBodyOn accepts three codes, this accepts two.
bool SuperTeamService::InviteesWaitOn(int32_t code) const {
  return code == base::core::ResultOk || code == kResInvitePending;
}

// ---- commands of its own ----

void SuperTeamService::Invoke_InviteUser(const std::string& tid, const std::list<std::string>& accids,
                                         const std::string& postscript, const std::string& attachment,
                                         const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  (void)attachment;  // accepted, not sent
  // The host's callback travels inside the request, while `reply` is handed to SendCommand
  // separately. OnInviteUserAnswer gets both back in its answer, so nothing about the call has to
  // be kept in the service.
  auto request = TeamRequestOf<InviteSuperUserRequest>(tid, callback);
  request.accids = accids;
  request.postscript = postscript;
  SendCommand(FROM_HERE, this, kInviteUser, std::move(request), reply);
}

void SuperTeamService::Invoke_LeaveTeam(const std::string& tid, const ReplyCallback& reply,
                                        const TeamEventResultCallback& callback) {
  SendCommand(FROM_HERE, this, kLeaveTeam, TeamRequestOf<LeaveTeamRequest>(tid, callback), reply);
}

void SuperTeamService::Invoke_GetTeamUserList(const std::string& tid, uint64_t timetag,
                                              const GetTeamUserListExParam& ex, const ReplyCallback& reply,
                                              const SuperTeamMemberListCallback& callback) {
  // The options in `ex` are not only for sending: OnGetTeamUserListAnswer reads them back from the
  // request to decide whether the host gets a delayed answer or the end of the list is reported as
  // an event.
  MemberListRequest request;
  request.tid = tid;
  request.timetag = timetag;
  request.callback = callback;
  request.ex = ex;
  SendCommand(FROM_HERE, this, kGetTeamUserList, std::move(request), reply);
}

void SuperTeamService::Invoke_MuteMember(const std::string& tid, const std::string& accid, int32_t mute,
                                         const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  auto request = TeamRequestOf<SuperTeamMuteMemberRequest>(tid, callback);
  // The body takes a list, so the single member is wrapped in one. OnMuteMemberAnswer takes the
  // first element back out for the host.
  request.accids = {accid};
  request.mute = mute;
  SendCommand(FROM_HERE, this, kMuteMember, std::move(request), reply);
}

void SuperTeamService::Invoke_GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                                              const TeamInvitorCallback& callback) {
  // Goes through the database query so that both inviter lookups give the same refusal.
  Invoke_QueryMemberInvitorFromDB(tid, accids, callback);
}

void SuperTeamService::Invoke_QueryMemberInvitorFromDB(const std::string& tid, const std::list<std::string>& accids,
                                                       const TeamInvitorCallback& callback) {
  (void)accids;
  // Called before this method returns, on the caller's thread, with the team id echoed and an
  // empty result. An empty callback is skipped because calling an empty function object would
  // throw.
  if (callback)
    callback(base::core::kResParameterError, tid, {});
}

void SuperTeamService::Invoke_GetMsgsByKeyword(const std::string& session_id,
                                               const QueryMsgsByKeywordOnlineRequestParam& request,
                                               const QueryMsglogOnlineReply& reply,
                                               const QueryMsglogResultCallback& callback) {
  (void)request;
  // Nothing is sent. The session id and the host's callback are copied into the refusal so that
  // `reply` can match it to its request and pass it on.
  QueryMsglogOnlineParam param;
  param.res_code = base::core::kResParameterError;
  param.session_id = session_id;
  param.session_type = HistorySessionType();
  param.callback = callback;
  if (reply)
    reply(param);
}

void SuperTeamService::Invoke_TeamMsgAck(const std::string& tid, const std::list<base::core::Property>& keys,
                                         const std::map<std::string, std::string>& msg_ids,
                                         const ReplyCallback& reply, const TeamEventResultCallback& callback) {
  (void)keys;
  // The message ids are returned with the refusal, so the caller can tell which acknowledgements
  // were not made. Nothing is sent and nothing is stored.
  TeamMsgAckPropsParam param;
  param.code = base::core::kResParameterError;
  param.tid = tid;
  param.callback = callback;
  param.msg_ids = msg_ids;
  AnswerTeamCaller(reply, param);
}

void SuperTeamService::Invoke_RecallMsg(const base::core::Property& recall, const TalkReplyCallback& reply,
                                        const RecallResultCallback& callback) {
  SendCommand(FROM_HERE, this, kRecallMsg, RecallMsgRequest(recall, callback), reply);
}

// Sent without a reply callback. Its answer still comes to OnTeamSessionAckAnswer, which drops it.
void SuperTeamService::Invoke_TeamSessionAck(const std::string& tid, uint64_t read_time) {
  SuperTeamMsgAckRequest request;
  request.tid = tid;
  request.read_time = read_time;
  SendCommand(FROM_HERE, this, kTeamSessionAck, std::move(request));
}

void SuperTeamService::Invoke_SendCustomizedMsg(const base::core::Property& msg, const std::string& client_msg_id) {
  // The send must happen inside this call, because the frame's serial is the key under which the
  // ack later finds the receiver and client id. Pushes are handled on this same thread, so an ack
  // cannot be processed before the entry at the end of this method is stored.
  DCHECK_ON_THREAD(kThreadCore);
  const std::string to = msg.get_string(kSysMsgTagToAccount);
  const base::core::LinkFrame sent =
      SendCommandNow(this, SuperTeamCommand<TalkMsgRequest>{kSid, kSuperTeamCidCustomMsg}, TalkMsgRequest(msg));
  if (to.empty() || client_msg_id.empty())
    YLOG_ERR("*********send customized msg parameter fatal error: to:{0}, id:{1}") << to << client_msg_id;
  if (sent.ser == 0) {
    // Never left and never will (the body cannot be written, or the core had
    // no serial free: 416 in the frame), and no refusal follows a serial of
    // 0: it is answered here, once.
    SendMsgAckParam param;
    // Only the busy code passes through: 416 stays 416, and any other failure is reported as 414.
    param.res_code = sent.res == base::core::kResFrequently ? base::core::kResFrequently
                                                            : base::core::kResParameterError;
    // Set by hand because no entry was stored for this message, so RunSendSysMsgAckCallback has
    // nothing to fill them from.
    param.talk_id = to;
    param.client_msg_id = client_msg_id;
    RunSendSysMsgAckCallback(param);
    return;
  }
  // A send the core refused inside the call is answered by its refusal,
  // posted after the send: an entry would never be taken.
  if (sent.res != base::core::ResultOk)
    return;
  // Reached only with a non-zero serial and an accepted send. The key is 16 bits wide, so serials
  // come round again, and a reused one replaces the older entry.
  std::lock_guard<std::recursive_mutex> hold(custom_lock_);
  custom_msgs_[sent.ser] = {to, client_msg_id};
}

void SuperTeamService::RunSendSysMsgAckCallback(SendMsgAckParam& param) {
  if (!sys_msg_ack_cb_.IsSet()) {
    YLOG_APP("Super Team Service Send Custom System Msg Ack Cb Null!");
    return;
  }
  {
    // The inner block releases the lock before the callback runs, so host code is not called with
    // it held. With serial 7 stored as (team, id), the first ack copies both into `param` and
    // removes the entry. A second ack for 7 finds nothing and leaves `param` as it came. The
    // copies must come before the erase, which destroys the strings they are taken from.
    std::lock_guard<std::recursive_mutex> hold(custom_lock_);
    auto sent = custom_msgs_.find(param.serial);
    if (sent != custom_msgs_.end()) {
      param.talk_id = sent->second.first;
      param.client_msg_id = sent->second.second;
      custom_msgs_.erase(sent);
    }
  }
  // Hands out the address of the caller's own object, which may be a local variable, so a receiver
  // must copy what it wants to keep.
  sys_msg_ack_cb_.Run(&param);
}

uint32_t SuperTeamService::GetTeamUsersEx(const std::string& tid, std::list<std::string>& accids, uint64_t from_time,
                                          const std::string& anchor_accid, int max_count, bool include_invalid) {
  // Reads the store directly on the calling thread and returns the store's own result code. No
  // command is sent, so the answer is only as fresh as the last sync.
  return Store()->GetTeamUsersEx(tid, accids, from_time, anchor_accid, max_count, include_invalid);
}

uint32_t SuperTeamService::GetTeamUserInfosEx(const std::string& tid, std::list<base::core::Property>& members,
                                              uint64_t from_time, const std::string& anchor_accid, int max_count,
                                              bool include_invalid) {
  return Store()->GetTeamUserInfosEx(tid, members, from_time, anchor_accid, max_count, include_invalid);
}

// ---- answers ----

bool SuperTeamService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                        const base::core::CoreCallback& callback) {
  // A frame of a member list leaves its request waiting for the list's end.
  if (frame.cid == kSuperTeamCidMemberFrame) {
    (void)OnPacket_SyncTeamUserList(frame, body);
    // Returns without passing the frame to the base class. The members are handled by the same
    // method that serves them as a push, and the request stays open for the frame that carries the
    // time tag.
    return true;
  }
  return TeamService::OnWaitablePacket(frame, body, callback);
}

void SuperTeamService::OnInviteUserAnswer(CommandAnswer<InviteSuperUserRequest, InviteSuperUserResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<InviteUserParam>(answer);
  param.accids = answer.request.accids;
  // Called for every code, with the code passed along so that the shared team code can tell the
  // outcomes apart. When no reply body was read, the failed accounts are an empty list and the
  // time tag is 0.
  OnInvited(answer.code, answer.reply.failed_accids, answer.reply.timetag, param);
  AnswerTeamCaller(answer.reply_callback, param);
}

void SuperTeamService::OnLeaveAnswer(CommandAnswer<LeaveTeamRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamOperateParam>(answer);
  // An answer that the account is no member, or that the team is gone, leads to the same local
  // state as a successful leave, so the team is cleaned up for these as well. The caller still
  // gets the original code.
  if (answer.code == base::core::ResultOk || answer.code == kResNotMember || answer.code == kResTeamGone)
    CleanTeam(param.tid, false);
  AnswerTeamCaller(answer.reply_callback, param);
}

void SuperTeamService::OnGetTeamUserListAnswer(CommandAnswer<MemberListRequest, MemberListEnd>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  const MemberListRequest& request = answer.request;
  // A list that failed or timed out leaves the stored time tags and the waiting entry as they
  // were. Moving a tag without its members would make the local list look newer than it is.
  if (answer.code == base::core::ResultOk) {
    // The same tag is stored under both values of the last argument, so the two records stay in
    // step.
    SetTimetagForTeamUserList(request.tid, answer.reply.timetag, false);
    SetTimetagForTeamUserList(request.tid, answer.reply.timetag, true);
    // Removed before the sync callback runs, so code called from there already finds this team's
    // list finished. Erasing a team that is not waiting does nothing.
    tlist_sync_waiting_.erase(request.tid);
    if (!request.ex.reply_to_caller) {
      // Without a sync service only this progress report is skipped. The event below is raised
      // either way.
      if (ISyncService* sync = GetSyncService())
        sync->InvokeSyncCallback(kSyncItemSuperTeamMember, kSyncDataStatusCompleted, request.tid);
    }
  }
  // A list the host did not ask for is reported as an event at once, on success and failure alike.
  // Only a host's own request goes on to the delayed answer.
  if (!request.ex.reply_to_caller) {
    RaiseTeamEvent(answer.code, kNotificationIdLocalGetTeamList, request.tid, std::string());
    return;
  }
  if (!answer.reply_callback)
    return;
  TGetTeamUsersExParam<SuperTeamMemberListCallback> param;
  param.code = answer.code;
  param.tid = request.tid;
  param.include_member_info = request.ex.include_member_info;
  param.json_extension = request.ex.json_extension;
  param.callback = request.callback;
  // Carries all it needs, and is not bound to this service: a logout that
  // takes the service down during the wait must not take the host's answer.
  auto answer_host = [reply = answer.reply_callback, param]() mutable { reply(&param); };
  // The delay is read here, once per answer: at 3000 ms, a list that ends 10 s after some moment
  // is answered at 13 s. Failures wait just as long as successes.
  nbase::ThreadManager::PostDelayedTask(kThreadCore, answer_host,
                                        base::TimeDelta::FromMilliseconds(MemberListAnswerDelayMs()));
}

void SuperTeamService::OnMuteMemberAnswer(CommandAnswer<SuperTeamMuteMemberRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  auto param = TeamParamOf<TeamMuteMemberParam>(answer);
  const std::list<std::string>& accids = answer.request.accids;
  // Calling front() on an empty list is undefined, so an empty request gives an empty account.
  param.accid = accids.empty() ? std::string() : accids.front();
  param.mute = answer.request.mute;
  // The local record changes only after the server has accepted the mute, so a refused request
  // leaves the stored value alone. The host is answered with the requested value on either outcome
  // and must look at the code.
  if (answer.code == base::core::ResultOk) {
    base::core::Property model;
    // The mute tag is the only one set, so the record handed to SaveUserData says nothing about
    // the member's other fields.
    model.put_int32(kTeamMemberTagMute, param.mute);
    for (const std::string& accid : accids)
      SaveUserData(param.tid, accid, model);
  }
  AnswerTeamCaller(answer.reply_callback, param);
}

void SuperTeamService::OnRecallMsgAnswer(CommandAnswer<RecallMsgRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  // Built from the request and the code alone, since this command has no reply body. The object is
  // local, so the pointer given to the callback is good only until that call returns.
  RecallMsgAckParam param = RecallAnswerOf(answer.request, answer.code);
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void SuperTeamService::OnTeamSessionAckAnswer(CommandAnswer<SuperTeamMsgAckRequest>& answer) {
  // Nobody waits for it: the read time is the host's already.
  (void)answer;
}

}  // namespace service
}  // namespace yub
