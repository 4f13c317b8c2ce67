// The super-team service's pushes: its own frames, and the frames it shares
// with the team service (message acks, messages, the create and member
// syncs), which the team service handles under this service's files.
#include <memory>
#include <utility>

#include <json/value.h>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_mark_read_hold.h"
#include "yub_service/service/talk/talk_receipt_protocol.h"
#include "yub_service/service/talk/talk_receive_param.h"
#include "yub_service/service/talk/talk_sysmsg_protocol.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/super_team_tags.h"
#include "yub_service/service/team/team_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr int32_t kSessionTypeSuperTeam = 5;

// The team push each push of both services stands for.
struct PushPair {
  uint8_t super;
  uint8_t team;
};
constexpr PushPair kSharedPushes[] = {
    {kSuperTeamCidSendMsgAck, kTeamCidSendMsgAck},
    {kSuperTeamCidReceiveMsg, kTeamCidReceiveMsg},
    {kSuperTeamCidReceiveMsgSync, kTeamCidReceiveMsgSelf},
    {kSuperTeamCidSyncCreate, kTeamCidSyncCreate},
    {kSuperTeamCidSyncMember, kTeamCidSyncMyMember},
};

}  // namespace

int SuperTeamService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(kThreadCore);
  switch (frame.cid) {
    case kSuperTeamCidBatchGetInfo:
      return OnPacket_BatchGetTeamInfo(frame, body);
    case kSuperTeamCidCustomMsg:
      return OnPacket_SendCustomizedMsgAck(frame);
    case kSuperTeamCidRecallPush:
    case kSuperTeamCidRecallSync:
      return OnPacket_ReceiveRecallMsg(frame, body);
    case kSuperTeamCidSysMsg:
      return OnPacket_ReceiveSysMsg(frame, body);
    case kSuperTeamCidSyncInfos:
      return OnPacket_SyncTeamInfos(frame, body);
    case kSuperTeamCidMemberFrame:
      return OnPacket_SyncTeamUserList(frame, body);
    case kSuperTeamCidSyncSessionAck:
      return OnPacket_SyncOnlineAckSession(frame, body);
    default:
      break;
  }
  // The pushes both services take are the team service's, under its ids.
  for (const PushPair& pair : kSharedPushes) {
    if (pair.super == frame.cid) {
      base::core::LinkFrame shared = frame;
      shared.cid = pair.team;
      return TeamService::OnPacket(shared, body);
    }
  }
  YLOG_APP("SuperTeam Service OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
  return base::core::kOnPacketCommandNotSupport;
}

int SuperTeamService::OnPacket_BatchGetTeamInfo(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  BatchGetSuperTeamInfoResponse response;
  response.unmarshal(body);
  if (response.full)
    (void)Helper()->CleanAllTeams(nullptr);
  SaveTeamsData(response.teams);
  return base::core::kOnPacketHandled;
}

int SuperTeamService::OnPacket_SyncTeamInfos(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  SyncSuperTeamInfosResponse response;
  response.unmarshal(body);
  Json::Value reported(Json::arrayValue);
  TeamSyncMap behind;
  std::map<std::string, int32_t> capacity;
  ApplySyncedTeams(response.teams, response.full, reported, behind, &capacity);
  // The sync fetches a list in pages sized by the team's capacity.
  SuperTeamSyncMap to_fetch;
  for (const auto& team : behind)
    to_fetch[team.first] = {team.second, capacity[team.first]};
  if (ISyncService* sync = GetSyncService()) {
    if (!to_fetch.empty())
      sync->AddNeedSyncSuperTList(to_fetch);
    sync->SetTimetag(kSyncItemSuperTeamList, response.timetag);
    sync->InvokeSyncCallback(kSyncItemSuperTeamList, kSyncDataStatusCompleted,
                             base::extension::WriteStyledJson(reported));
  }
  return base::core::kOnPacketHandled;
}

// One frame of a member list: its members stored at once, its departed ones
// marked so, and the list's time tags written once its members are in.
int SuperTeamService::OnPacket_SyncTeamUserList(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  SuperTeamSyncUserListResponse response;
  response.unmarshal(body);
  const std::string tid = response.tid;
  if (response.full) {
    YLOG_APP("Receive SUPER team users sync all flag: {0}") << tid;
    DeleteUsersData(tid, true);
  }
  std::list<base::core::Property> valid;
  std::list<std::string> departed;
  for (base::core::Property& member : response.members) {
    if (member.get_int32(kTeamMemberTagValid) != 0)
      valid.push_back(std::move(member));
    else
      departed.push_back(member.get_string(kTeamMemberTagAccid));
  }
  if (!departed.empty())
    DeleteUsersData(TeamStoreHelper::AccountsMap{{tid, std::move(departed)}});
  if (valid.empty())
    return base::core::kOnPacketHandled;
  const uint64_t timetag = response.timetag;
  TeamStoreHelper* helper = Helper();
  // The braced map copies the members rather than moving them, and stays so:
  // the copy's records lie together in memory, and the team thread writes and
  // frees them in far less time than the parsed ones spread over the frame's
  // allocations (measured: the list's save took a quarter more CPU moved).
  (void)helper->SaveUsersData(TeamStoreHelper::MembersMap{{tid, std::move(valid)}}, [helper, tid, timetag](bool saved) {
    if (!saved) {
      YLOG_ERR("superteam save users error tid:{0},timetag:{1}") << tid << timetag;
      return;
    }
    (void)helper->SetTimetagForTeamUserLists({{tid, timetag}}, false, nullptr);
    (void)helper->SetTimetagForTeamUserLists({{tid, timetag}}, true, nullptr);
  });
  return base::core::kOnPacketHandled;
}

int SuperTeamService::OnPacket_SyncOnlineAckSession(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  SyncSuperTeamOnlineAckResponse response;
  response.unmarshal(body);
  SetSessionAckParam param;
  param.res_code = base::core::ResultOk;
  param.session_type = kSessionTypeSuperTeam;
  param.acks[response.tid] = response.timetag;
  param.is_sync = true;
  session_ack_cb_.Run(&param);
  if (ISyncService* sync = GetSyncService())
    sync->SetTimetag(kSyncItemSuperTeamSessionAck, response.timetag);
  return frame.res;
}

int SuperTeamService::OnPacket_ReceiveRecallMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  base::core::Property notice;
  notice.unmarshal(body);
  ReceiveRecallMsgsParam param;
  param.msgs.push_back(std::move(notice));
  recall_cb_.Run(&param);
  return frame.res;
}

int SuperTeamService::OnPacket_ReceiveSysMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  base::core::Property msg;
  msg.unmarshal(body);
  msg.put_int32(kSysMsgTagLogStatus, 0);
  // A message of a batch is known by the batch's key.
  if (msg.get_uint64(kSysMsgTagMsgId) == 0 || msg.get_uint64(kSysMsgTagMsgId) != frame.notify_key)
    msg.put_uint64(kSysMsgTagMsgId, frame.notify_key);
  const uint64_t id = msg.get_uint64(kSysMsgTagMsgId);
  const auto sid = static_cast<uint8_t>(base::core::SVID_YUB_SUPER_TEAM);
  ReceiveMsgParam param(msg);
  param.is_custom = msg.get_int32(kSysMsgTagType) == kSysMsgTypeSuperTeamCustom;
  // Marked read once its row is stored, when its receiver holds the
  // mark-read for that; else (not stored, or nobody took it) as it returns.
  auto held = std::make_shared<bool>(false);
  if (id != 0)
    param.hold_mark_read = HoldMarkReadOf({{sid, kSuperTeamCidSysMsg, {id}}}, held);
  if (!sys_msg_cb_.Run(&param))
    YLOG_APP("Super Team Receive SysMsg Cb Null!");
  if (id != 0 && !*held) {
    if (auto* notify = base::core::ServiceOf<INotifyService>(IYubCore_Get()))
      notify->Invoke_CachingMarkRead(sid, kSuperTeamCidSysMsg, id);
  }
  return frame.res;
}

int SuperTeamService::OnPacket_SendCustomizedMsgAck(base::core::LinkFrame& frame) {
  SendMsgAckParam param;
  param.serial = frame.ser;
  param.res_code = frame.res;
  RunSendSysMsgAckCallback(param);
  return base::core::kOnPacketHandled;
}

}  // namespace service
}  // namespace yub
