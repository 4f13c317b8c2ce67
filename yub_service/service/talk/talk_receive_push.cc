// Message pushes of the talk service: single online messages (2), the own
// account's messages from its other devices (101), the off-line batch (200)
// and roaming batches (203, 207), and the same for team and super-team
// messages handed over by their services. Runs on the core thread.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_mark_read_hold.h"
#include "yub_service/service/talk/talk_msg_order.h"
#include "yub_service/service/talk/talk_receive_list.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Tags of a received message the service reads or writes.
constexpr uint32_t kTagFromId = 2;
constexpr uint32_t kTagMsgType = 8;
constexpr uint32_t kTagPushNeedBadge = 109;
constexpr uint32_t kTagLogStatus = 1000;
constexpr uint32_t kTagFeature = 1002;

constexpr int32_t kStatusUnread = 1;
constexpr int32_t kStatusRead = 2;
constexpr int32_t kStatusSent = 6;
constexpr int32_t kFeatureLeave = 1;
constexpr int32_t kFeatureRoam = 2;
constexpr int32_t kMsgTypeNotification = 5;

// Notify kinds (service id, command id) a session type's messages are
// marked read under.
struct MarkKind {
  bool valid = false;
  uint8_t sid = 0;
  uint8_t cid = 0;
};
MarkKind MarkKindOf(const std::string& session_type) {
  if (session_type == "0")
    return {true, static_cast<uint8_t>(base::core::SVID_YUB_TALK), kTalkCidReceiveMsg};
  if (session_type == "1")
    return {true, static_cast<uint8_t>(base::core::SVID_YUB_TEAM), 3};
  if (session_type == "5")
    return {true, static_cast<uint8_t>(base::core::SVID_YUB_SUPER_TEAM), 3};
  return {};
}

bool IsMessageSessionType(const std::string& type) { return type == "0" || type == "1" || type == "5"; }

// Server ids per session type.
using KeysByType = std::map<std::string, std::list<uint64_t>>;

// The hold of `keys` (by session type) for their receiver.
HoldMarkRead HoldOf(const KeysByType& keys, const std::shared_ptr<bool>& held) {
  std::vector<MarkReadKeys> kinds;
  for (const auto& [type, ids] : keys) {
    const MarkKind kind = MarkKindOf(type);
    if (kind.valid)
      kinds.push_back({kind.sid, kind.cid, ids});
  }
  return HoldMarkReadOf(std::move(kinds), held);
}

// Messages handed on before and sent again: marked read once the rows of
// what was handed on before them are committed, since their first copy's
// row may be among those.
void MarkReadAfterHeld(const std::string& session_type, std::list<uint64_t> ids) {
  const MarkKind kind = MarkKindOf(session_type);
  INotifyService* notify = GetNotifyService();
  if (kind.valid && notify && !ids.empty())
    notify->Invoke_MarkReadAfterHeld(kind.sid, kind.cid, std::move(ids));
}

// A logout is under way: a mark-read sent now may follow the logout's
// request, and the server sends what it did not see marked before the logout
// again after the account's next login (also that of a later process).
bool LogoutUnderWay() {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogouting;
}

std::string CurrentUid() {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

// The local status of a received online or off-line message.
int32_t OnlineStatus(const base::core::Property& msg) {
  if (msg.get_int32(kTagPushNeedBadge) == 0)
    return kStatusRead;
  if (msg.get_int32(kTagMsgType) == kMsgTypeNotification &&
      !base::core::GlobalConfig::GetInstance()->team_notification_unread_count_)
    return kStatusRead;
  return kStatusUnread;
}

// The local status of a replayed or own-device copy.
int32_t ReplayStatus(const base::core::Property& msg, const std::string& uid) {
  return msg.get_string(kTagFromId) == uid ? kStatusSent : kStatusRead;
}

// A team message forced to every member names nobody in particular.
void ClearForcePushAll(base::core::Property& msg) {
  if (msg.get_string(kTalkTagToType) == "1" && msg.get_int32(kTalkTagIsForcePush) == 1 &&
      msg.get_string(kTalkTagForcePushList) == kForcePushAll)
    msg.put_string(kTalkTagForcePushList, std::string());
}

std::list<base::core::Property> ReadMessageList(const nbase::Unpack& body) {
  ReceiveMessageListResponse list;
  list.unmarshal(body);
  return std::move(list.msgs);
}

void ReportSync(SyncItem item) {
  if (ISyncService* sync = GetSyncService())
    sync->InvokeSyncCallback(item, kSyncDataStatusCompleted, std::string());
}

// A team notification of a batch changes the team data before it goes on;
// the team or super-team service rewrites its attachment for the host. Only
// team and super-team sessions: a notification of another session (a
// one-to-one call notice) is no team data. Without the session's service it
// goes on unchanged.
void HandTeamNotification(base::core::Property& msg) {
  if (msg.get_int32(kTagMsgType) != kMsgTypeNotification)
    return;
  const std::string type = msg.get_string(kTalkTagToType);
  ITeamService* team = type == "1" ? GetTeamService() : type == "5" ? GetSuperTeamService() : nullptr;
  if (team)
    team->InvokeReceiveTeamNotification(msg, false);
}

}  // namespace

std::string GetTalkId(const base::core::Property& msg) {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core)
    return std::string();
  const std::string to = msg.get_string(kTalkTagToAccid);
  const std::string from = msg.get_string(kTagFromId);
  if (from.empty() || from == core->GetUid() || msg.get_int32(kTalkTagToType) != 0)
    return to;
  return from;
}

TalkRecentReceived& TalkService::recent_received() {
  if (!recent_received_) {
    std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
    recent_received_ = TalkRecentReceived::Of(core, core ? core->GetUid() : std::string());
  }
  return *recent_received_;
}

bool TalkService::IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) {
  if (!notify)
    return true;
  switch (notify->frame.cid) {
    case 2: case 3: case 14: case 15: case 17: case 101:
    case 200: case 201: case 202: case 203: case 206: case 207:
      return false;
    default:
      return true;
  }
}

int TalkService::OnPacket_ReceiveMsg(base::core::LinkFrame& frame, const nbase::Unpack& body, bool sync) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  // Left with the server while a logout is under way, as OnReceiveMsg would
  // leave it, but before the message is read or logged: the logout's task,
  // its answer and its end queue on the core thread behind the frames the
  // link read before them, and thousands of those each costing a read and
  // two log lines held the logout up by seconds on a loaded machine.
  if (!sync && frame.notify_key != 0 && LogoutUnderWay())
    return frame.res;
  base::core::Property msg;
  msg.unmarshal(body);
  OnReceiveMsg(std::move(msg), frame, false, false, sync, false);
  return frame.res;
}

void TalkService::DispatchReceiveMsg(const base::core::Property& msg, base::core::LinkFrame& frame, bool leave,
                                     bool last, bool sync, bool roam) {
  OnReceiveMsg(msg, frame, leave, last, sync, roam);
}

void TalkService::OnReceiveMsg(base::core::Property msg, base::core::LinkFrame& frame, bool leave, bool last,
                               bool sync, bool roam) {
  const std::string to_type = msg.get_string(kTalkTagToType);
  if (!IsMessageSessionType(to_type))
    return;
  YLOG_APP("Receive single msg(leave:{0}, last:{1}, sync:{2}, roam:{3}) {4}")
      << (leave ? 1 : 0) << (last ? 1 : 0) << (sync ? 1 : 0) << (roam ? 1 : 0) << msg.get_string(kTalkTagClientMsgId);
  const bool online = !sync && !roam;
  const uint64_t server_id = msg.get_uint64(kTalkTagServerMsgId);
  // Left with the server rather than handed on now and again after the next
  // login.
  if (online && frame.notify_key != 0 && LogoutUnderWay()) {
    YLOG_APP("Receive single msg {0} while logging out: left with the server") << msg.get_string(kTalkTagClientMsgId);
    return;
  }
  if (online && recent_received().Seen(to_type, server_id)) {
    YLOG_APP("Receive single msg {0} again: acknowledged, not handed on") << msg.get_string(kTalkTagClientMsgId);
    if (frame.notify_key != 0)
      MarkReadAfterHeld(to_type, {frame.notify_key});
    return;
  }
  ReceiveMsgParam param;
  param.msg = std::move(msg);
  param.is_leave = leave;
  param.is_last = last;
  param.is_sync = sync;
  param.is_roam = roam;
  param.msg.put_int32(kTagLogStatus,
                      sync || roam ? ReplayStatus(param.msg, CurrentUid()) : OnlineStatus(param.msg));
  ClearForcePushAll(param.msg);
  const bool keyed = !sync && frame.notify_key != 0;
  auto held = std::make_shared<bool>(false);
  if (keyed)
    param.hold_mark_read = HoldOf({{to_type, {frame.notify_key}}}, held);
  // Only a message someone took is marked read: without the library's
  // callback (a push between login and the callbacks' registration) the
  // server keeps it and delivers it again at the next sync.
  if (!RunReceiveMsgCallback(param))
    return;
  if (online)
    recent_received().Add(to_type, server_id);
  // A message whose row is on its way to the history is marked read once
  // the row is committed; one with no row to store is marked now.
  if (keyed && !*held)
    DeleteSessionMessage(to_type, frame.notify_key);
}

int TalkService::OnPacket_ReceiveAllLeaveMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  std::list<base::core::Property> msgs = ReadMessageList(body);
  YLOG_APP("Receive leave msgs - count: {0}") << msgs.size();
  OnReceiveMsgs(std::move(msgs), true, false, false);
  ReportSync(kSyncItemSyncTimetag);
  return frame.res;
}

int TalkService::OnPacket_ReceiveSyncRoamMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  std::list<base::core::Property> msgs = ReadMessageList(body);
  YLOG_APP("Receive roam msgs from one session - count: {0}") << msgs.size();
  OnReceiveMsgs(std::move(msgs), false, false, true);
  ReportSync(kSyncItemMsg);
  return base::core::kOnPacketHandled;
}

void TalkService::DispatchReceiveMsgs(const std::list<base::core::Property>& msgs, bool leave, bool sync, bool roam) {
  OnReceiveMsgs(msgs, leave, sync, roam);
}

void TalkService::OnReceiveMsgs(std::list<base::core::Property> msgs, bool leave, bool sync, bool roam) {
  // An off-line batch waits for its mark-read as a keyed message does.
  if (!sync && !roam && LogoutUnderWay()) {
    YLOG_APP("Receive {0} msgs while logging out: left with the server") << msgs.size();
    return;
  }
  msgs.sort(MsgsCompare);  // stable: equal times keep their order
  const std::string uid = CurrentUid();
  // One session's messages, and the server ids of those of them handed on
  // now, whose mark-read its receiver may hold until their rows are stored.
  struct Group {
    ReceiveMsgsParam param;
    KeysByType keys;
    std::shared_ptr<bool> held = std::make_shared<bool>(false);
  };
  std::map<std::string, Group> groups;  // talk id -> its messages
  // Every online message in time order: one handed on before is settled at
  // once, the others with their group.
  struct Online {
    std::string to_type;
    uint64_t server_id;
    bool again;
    std::string talk_id;
  };
  std::vector<Online> online;
  // (session type, server id) of the online messages handed on; the groups'
  // messages belong to the callbacks once they ran.
  std::vector<std::pair<std::string, uint64_t>> handed;
  for (base::core::Property& msg : msgs) {
    const std::string to_type = msg.get_string(kTalkTagToType);
    if (!IsMessageSessionType(to_type))
      continue;
    const std::string talk_id = GetTalkId(msg);
    if (sync || roam) {
      msg.put_int32(kTagFeature, kFeatureRoam);
      msg.put_int32(kTagLogStatus, ReplayStatus(msg, uid));
    } else {
      const uint64_t server_id = msg.get_uint64(kTalkTagServerMsgId);
      if (recent_received().Seen(to_type, server_id)) {
        YLOG_APP("Receive msg {0} of a batch again: acknowledged, not handed on")
            << msg.get_string(kTalkTagClientMsgId);
        online.push_back({to_type, server_id, true, talk_id});
        continue;
      }
      online.push_back({to_type, server_id, false, talk_id});
      groups[talk_id].keys[to_type].push_back(server_id);
      HandTeamNotification(msg);
      msg.put_int32(kTagLogStatus, OnlineStatus(msg));
      if (leave)
        msg.put_int32(kTagFeature, kFeatureLeave);
      handed.emplace_back(to_type, server_id);
    }
    ClearForcePushAll(msg);
    ReceiveMsgsParam& group = groups[talk_id].param;
    group.is_offline = leave;
    group.msgs.push_back(std::move(msg));
  }
  bool taken = true;
  for (auto& entry : groups) {
    Group& group = entry.second;
    if (!sync && !roam)
      group.param.hold_mark_read = HoldOf(group.keys, group.held);
    taken = RunReceiveMsgsCallback(group.param) && taken;
  }
  if (sync || roam)
    return;
  if (taken)
    for (const auto& [to_type, server_id] : handed)
      recent_received().Add(to_type, server_id);
  // An off-line batch nobody took stays with the server for the next sync.
  // What a receiver held is marked once its rows are committed; a batch
  // delivered only after its history write is marked by its receiver.
  const bool mark_unheld = taken && !base::core::GlobalConfig::GetInstance()->enable_markread_after_save_db_;
  KeysByType now;
  for (const Online& msg : online)
    if (msg.again || (mark_unheld && !*groups[msg.talk_id].held))
      now[msg.to_type].push_back(msg.server_id);
  for (const char* type : {"0", "1", "5"}) {
    auto found = now.find(type);
    if (found != now.end())
      MarkReadAfterHeld(type, std::move(found->second));
  }
}

bool TalkService::RunReceiveMsgsCallback(ReceiveMsgsParam& param) {
  if (RunCallback(kTalkCbReceiveMsgs, &param))
    return true;
  YLOG_APP("Talk Service Receive Msgs Cb Null!");
  return false;
}

// ---------------------------------------------------------------------------
// Marking received messages read towards the server

void TalkService::DeleteSessionMessage(const std::string& session_type, uint64_t key) {
  const MarkKind kind = MarkKindOf(session_type);
  if (!kind.valid) {
    YLOG_ERR("TalkService::DeleteSessionMessage Don't support msg log type: {0}") << session_type;
    return;
  }
  if (INotifyService* notify = GetNotifyService())
    notify->Invoke_CachingMarkRead(kind.sid, kind.cid, key);
}

}  // namespace service
}  // namespace yub
