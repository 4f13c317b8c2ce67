// The talk service's system-message, custom-notification, off-line net-call
// and broadcast pushes. Everything here runs on the core thread, inside the
// service's push dispatch; the callbacks run synchronously before the handler
// returns.
#include <memory>
#include <string>
#include <utility>

#include "core/core/host_named_ids.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "yub_service/service/friend/friend_protocol.h"
#include "yub_service/service/friend/friend_service.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_mark_read_hold.h"
#include "yub_service/service/talk/talk_msg_order.h"
#include "yub_service/service/talk/talk_receive_list.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/talk/talk_sysmsg_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Whether the host can name the sender and the receiver of a system message
// (a custom notification's, a friend request's).
bool HostCanNameSysMsg(const base::core::Property& msg) {
  return base::core::RecordHostCanName(msg, {kSysMsgTagToAccount, kSysMsgTagFromAccount}, "a system message");
}

void CachingMarkRead(MarkReadKind kind, uint64_t key) {
  if (INotifyService* notify = GetNotifyService())
    notify->Invoke_CachingMarkRead(kind.sid, kind.cid, key);
}

void BatchMarkRead(MarkReadKind kind, const std::list<uint64_t>& ids) {
  if (INotifyService* notify = GetNotifyService())
    notify->Invoke_BatchMarkRead(kind.sid, kind.cid, ids);
}

// A friend added or removed by a system message also changes the friend list.
void ApplyFriendChange(int32_t change_type, const base::core::Property& sysmsg) {
  if (auto* friends = base::core::ServiceOf<IFriendService>(IYubCore_Get()))
    friends->InvokeFriendChangeCallback(change_type, sysmsg);
  else
    YLOG_WAR("Talk Service has no friend service for system message type {0}") << change_type;
}

// A copy of `msgs` in the order of `earlier`; equal keys keep their order.
std::list<base::core::Property> SortedCopy(const std::list<base::core::Property>& msgs,
                                           bool (*earlier)(const base::core::Property&, const base::core::Property&)) {
  std::list<base::core::Property> copy(msgs);
  copy.sort(earlier);  // std::list::sort is stable
  return copy;
}

}  // namespace

void TalkService::DeleteSysMsg(uint64_t key) { CachingMarkRead(kMarkSysMsg, key); }

void TalkService::DeleteSysMsgs(const std::list<uint64_t>& ids, bool super_team) {
  BatchMarkRead(super_team ? kMarkSuperTeamSysMsg : kMarkSysMsg, ids);
}

// ---------------------------------------------------------------------------
// System messages

int TalkService::OnPacket_ReceiveSysMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  base::core::Property msg;
  msg.unmarshal(body);
  msg.put_int32(kTalkTagLogStatus, 0);
  OnReceiveSysMsg(msg, frame, false, false, false, false);
  return frame.res;
}

void TalkService::OnReceiveSysMsg(const base::core::Property& msg, base::core::LinkFrame& frame, bool leave,
                                  bool last, bool sync, bool roam) {
  base::core::Property copy(msg);
  const uint64_t id = copy.get_uint64(kSysMsgTagMsgId);
  const uint64_t key = frame.notify_key;
  // The notification key is the message's id on the server; a pushed copy
  // without a key keeps the id it carries.
  if (key != 0 && id != key)
    copy.put_uint64(kSysMsgTagMsgId, key);
  // Settled at once, dropped here: the host could not name its sender or
  // receiver, and nothing is stored.
  if (!HostCanNameSysMsg(copy)) {
    if (key != 0)
      DeleteSysMsg(key);
    return;
  }

  const int32_t type = copy.get_int32(kSysMsgTagType);
  switch (type) {
    case kSysMsgTypeTeamInvite:
    case kSysMsgTypeSuperTeamInvite:
      // The team information inside stays as the server wrote it until the
      // team store, which names its keys, is part of this library.
      YLOG_APP("Talk Service Receive SysMsgs TeamInvite attach is {0}") << copy.get_string(kSysMsgTagAttach);
      break;
    case kSysMsgTypeTeamMemberUpdate:
      // A member record for the team store; never a host notification.
      YLOG_APP("Talk Service Receive SysMsg team member update, no team store: {0}")
          << copy.get_string(kSysMsgTagAttach);
      if (key != 0)
        DeleteSysMsg(key);
      return;
    case kSysMsgTypeFriendAdd:
      ApplyFriendChange(kFriendChangeAdd, copy);
      break;
    case kSysMsgTypeFriendDelete:
      ApplyFriendChange(kFriendChangeDelete, copy);
      break;
    default:
      break;
  }

  ReceiveMsgParam param(copy);
  param.is_leave = leave;
  param.is_last = last;
  param.is_sync = sync;
  param.is_roam = roam;
  param.is_custom = IsCustomSysMsgType(type);
  // Marked read once its row is stored, when its receiver holds the
  // mark-read for that; else (a type that is not stored) as it returns.
  auto held = std::make_shared<bool>(false);
  if (key != 0)
    param.hold_mark_read = HoldMarkReadOf({{kMarkSysMsg.sid, kMarkSysMsg.cid, {key}}}, held);
  RunReceiveSysMsgCallback(param);
  if (key != 0 && !*held)
    DeleteSysMsg(key);
}

int TalkService::OnPacket_ReceiveCustomizedMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  ReceiveMsgParam param;
  param.msg.unmarshal(body);
  if (!HostCanNameSysMsg(param.msg))
    return frame.res;
  param.msg.put_string(kTalkTagMsgFeature, kLocalFeatureCustom);
  param.is_custom = true;
  RunReceiveSysMsgCallback(param);
  return frame.res;
}

int TalkService::OnPacket_ReceiveAllLeaveSystemMsg(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                                   bool super_team) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  ReceiveMessageListResponse list;
  list.unmarshal(body);
  OnReceiveSysMsgs(list.msgs, super_team);
  return base::core::kOnPacketHandled;
}

void TalkService::OnReceiveSysMsgs(const std::list<base::core::Property>& msgs, bool super_team) {
  ReceiveMsgsParam param;
  std::list<uint64_t> ids;
  for (base::core::Property& msg : SortedCopy(msgs, SysMsgsCompare)) {
    ids.push_back(msg.get_uint64(kSysMsgTagMsgId));
    if (!HostCanNameSysMsg(msg))
      continue;
    msg.put_int32(kTalkTagLogStatus, 0);
    msg.put_string(kTalkTagMsgFeature, kLocalFeatureLeave);
    param.msgs.push_back(std::move(msg));
  }
  const MarkReadKind kind = super_team ? kMarkSuperTeamSysMsg : kMarkSysMsg;
  auto held = std::make_shared<bool>(false);
  if (!param.msgs.empty()) {
    param.hold_mark_read = HoldMarkReadOf({{kind.sid, kind.cid, ids}}, held);
    RunReceiveSysMsgsCallback(param);
  }
  if (!ids.empty() && !*held)
    DeleteSysMsgs(ids, super_team);
}

void TalkService::RunReceiveSysMsgCallback(ReceiveMsgParam& param) {
  if (!callbacks_[kTalkCbReceiveSysMsg].Run(&param))
    YLOG_APP("Talk Service Receive SysMsg Cb Null!");
}

void TalkService::RunReceiveSysMsgsCallback(ReceiveMsgsParam& param) {
  if (!callbacks_[kTalkCbReceiveSysMsgs].Run(&param))
    YLOG_APP("Talk Service Receive SysMsgs Cb Null!");
}

// ---------------------------------------------------------------------------
// Off-line net-call messages

int TalkService::OnPacket_ReceiveAllLeaveNetCallMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  ReceiveMessageListResponse list;
  list.unmarshal(body);
  OnReceiveNetCallMsgs(list.msgs);
  return base::core::kOnPacketHandled;
}

void TalkService::OnReceiveNetCallMsgs(const std::list<base::core::Property>& msgs) {
  ReceiveMsgsParam param;
  std::list<uint64_t> ids;
  for (base::core::Property& msg : SortedCopy(msgs, MsgsCompare)) {
    ids.push_back(msg.get_uint64(kTalkTagServerMsgId));
    msg.put_int32(kTalkTagLogStatus, 1);
    msg.put_string(kTalkTagMsgFeature, kLocalFeatureLeave);
    param.msgs.push_back(std::move(msg));
  }
  if (!param.msgs.empty())
    RunReceiveNetCallMsgsCallback(param);
  // The server keeps the batch until this mark, an empty one included.
  if (IYubCore_Get())
    BatchMarkRead(kMarkNetCall, ids);
}

void TalkService::RunReceiveNetCallMsgsCallback(ReceiveMsgsParam& param) {
  if (!callbacks_[kTalkCbReceiveNetCallMsgs].Run(&param))
    YLOG_APP("Talk Service Receive NetCallMsgs Cb Null!");
}

// ---------------------------------------------------------------------------
// Broadcasts

int TalkService::OnPacket_ReceiveBroadcastMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  base::core::Property msg;
  msg.unmarshal(body);
  ReceiveBroadcastMsgParam param;
  const uint64_t id = msg.get_uint64(kBroadcastWireTagId);
  if (id != 0) {
    CachingMarkRead(kMarkBroadcast, id);
    param.msg = msg;
  }
  callbacks_[kTalkCbReceiveBroadcastMsg].Run(&param);
  return frame.res;
}

int TalkService::OnPacket_ReceiveBroadcastMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  ReceiveMessageListResponse list;
  list.unmarshal(body);
  ReceiveBroadcastMsgsParam param;
  param.is_sync = true;
  param.msgs = SortedCopy(list.msgs, BroadcastMsgsCompare);
  std::list<uint64_t> ids;
  for (const base::core::Property& msg : param.msgs)
    ids.push_back(msg.get_uint64(kBroadcastWireTagId));
  if (!ids.empty())
    BatchMarkRead(kMarkBroadcast, ids);
  // The newest id tells the next sync where the server may start.
  if (!param.msgs.empty()) {
    const std::string newest = param.msgs.back().get_string(kBroadcastWireTagId);
    ISyncService* sync = GetSyncService();
    if (!newest.empty() && sync)
      sync->SetValue(kSyncItemBroadcastMsg, newest);
  }
  callbacks_[kTalkCbReceiveBroadcastMsgs].Run(&param);
  return frame.res;
}

}  // namespace service
}  // namespace yub
