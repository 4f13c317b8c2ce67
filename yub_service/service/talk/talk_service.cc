#include "yub_service/service/talk/talk_service.h"

#include <memory>

#include "core/core/global_config.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/singleton.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/session_online_service/session_online_def.h"
#include "yub_service/service/session_online_service/session_online_service_interface.h"
#include "yub_service/service/talk/talk_receipt_protocol.h"
#include "yub_service/service/talk/talk_sysmsg_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

bool TeamMsgAckEnabled() { return nbase::Singleton<base::core::GlobalConfig, true>::GetInstance()->team_msg_ack_; }

bool AckCarriesBody(int32_t code) { return code == base::core::ResultOk || code == kTalkResultRefused; }

}  // namespace

TalkService::TalkService() : base::core::IService(base::core::SVID_YUB_TALK) {}

bool TalkService::OnLoad() {
  if (std::shared_ptr<base::core::IYubCore> core = IYubCore_Get())
    core->RegisterResendTimeoutCallback(CallbackSendMsgOvertime);
  return true;
}

void TalkService::RegisterCallback(TalkCallbackKind kind, const TalkCallback& callback) {
  if (kind < kTalkCbCount)
    callbacks_[kind].Set(callback);
}

bool TalkService::RunCallback(TalkCallbackKind kind, base::core::IAsynCallbackParam* param) {
  return kind < kTalkCbCount && callbacks_[kind].Run(param);
}

// ---------------------------------------------------------------------------
// Sending

void TalkService::Invoke_SendMsg(base::core::Property msg) {
  // The send road hands its messages over on the core thread: sent at once.
  if (nbase::ThreadManager::IsCurrentThread(kThreadCore)) {
    SendMsgNow(msg);
    return;
  }
  // Otherwise posted. Not one row: its route picks the row, its serial is
  // recorded for the ack and a resend copy is left behind.
  if (!PostCoreTask(FROM_HERE, ToWeakCallback([this, msg = std::move(msg)] { SendMsgNow(msg); })))
    YLOG_WAR("Talk Service cannot send a message: no core thread");
}

void TalkService::SendMsgNow(const base::core::Property& msg) {
  DCHECK_ON_THREAD(kThreadCore);
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core) {
    YLOG_APP("Talk Service SendPacket command id {0} local error: ") << kTalkCidSendMsg;
    return;
  }
  const TalkSerialEntry entry{msg.get_string(kTalkTagToAccid), msg.get_string(kTalkTagClientMsgId)};
  const std::string to_type = msg.get_string(kTalkTagToType);
  const TalkRoute route = RouteForSessionType(to_type);
  if (!route.valid) {
    YLOG_ERR("Talk Service cannot send a message of session type {0}, id:{1}") << to_type << entry.client_msg_id;
    AnswerUnsendable(entry, base::core::kResParameterError);
    return;
  }
  // Without the service of the route its ack could never come back.
  if (route.sid != base::core::SVID_YUB_TALK && !core->GetService(route.sid)) {
    YLOG_ERR("Talk Service has no service {0} to send id:{1}") << route.sid << entry.client_msg_id;
    AnswerUnsendable(entry, base::core::kResParameterError);
    return;
  }
  if (entry.receiver.empty() || entry.client_msg_id.empty())
    YLOG_ERR("*********send msg parameter fatal error: to:{0}, id:{1}") << entry.receiver << entry.client_msg_id;

  // The ack comes back through OnPacket of the route's service.
  const Command<TalkService, TalkMsgRequest> row{static_cast<uint8_t>(route.sid), route.cid};
  TalkMsgRequest body(PrepareSendBody(msg, route, TeamMsgAckEnabled()));
  // A message made while the link is down waits in the resend queue: the
  // forced pass after the relogin sends it, and its ack or expiry ends it.
  auto copy = std::make_unique<TalkMsgRequest>(body.msg);
  copy->msg.put_string(kTalkTagResendFlag, "1");
  base::core::LinkFrame sent;
  if (SendRecorded(row, std::move(body), entry, true, kTalkCbSendMsgAck, &sent) == SendOutcome::kRefused)
    return;
  QueueResendCopy(sent, std::move(copy), kResendTries);
}

void TalkService::Invoke_SendCustomizedMsg(base::core::Property notification, std::string client_msg_id) {
  // Not one row: its serial is recorded for the ack.
  if (!PostCoreTask(FROM_HERE, ToWeakCallback([this, notification = std::move(notification),
                                               client_msg_id = std::move(client_msg_id)] {
        SendCustomizedMsgNow(notification, client_msg_id);
      })))
    YLOG_WAR("Talk Service cannot send a notification: no core thread");
}

void TalkService::SendCustomizedMsgNow(const base::core::Property& notification, const std::string& client_msg_id) {
  DCHECK_ON_THREAD(kThreadCore);
  if (!IYubCore_Get()) {
    YLOG_APP("Talk Service SendPacket command id {0} local error: ") << kTalkCidSendCustomizedMsg;
    return;
  }
  const TalkSerialEntry entry{notification.get_string(kSysMsgTagToAccount), client_msg_id};
  if (entry.receiver.empty() || entry.client_msg_id.empty())
    YLOG_ERR("*********send customized msg parameter fatal error: to:{0}, id:{1}") << entry.receiver
                                                                                   << entry.client_msg_id;
  static const Command<TalkService, TalkMsgRequest> kRow{static_cast<uint8_t>(base::core::SVID_YUB_TALK),
                                                        kTalkCidSendCustomizedMsg};
  base::core::LinkFrame sent;
  (void)SendRecorded(kRow, TalkMsgRequest(notification), entry, false, kTalkCbSendSysMsgAck, &sent);
}

TalkService::SendOutcome TalkService::SendRecorded(const Command<TalkService, TalkMsgRequest>& row,
                                                   TalkMsgRequest body, const TalkSerialEntry& entry,
                                                   bool may_wait_for_login, TalkCallbackKind unsendable,
                                                   base::core::LinkFrame* sent) {
  *sent = SendCommandNow(this, row, std::move(body));
  if (sent->ser == 0) {
    // Never left and never will: the body cannot be written, or the core had
    // no serial free (416 in the frame).
    const bool no_serial = sent->res == base::core::kResFrequently;
    AnswerUnsendable(entry, no_serial ? base::core::kResFrequently : base::core::kResParameterError, unsendable);
    return SendOutcome::kRefused;
  }
  // The pair waits for the ack under the serial, a refusal of the core's
  // included: that one comes after the send, from the core thread. A send
  // refused for want of a login that may wait for it gets a resend copy, and
  // the core answers it by that copy alone once the link is logged in again.
  serial_map_.Record(sent->ser, entry);
  if (may_wait_for_login && sent->res == base::core::ResultNotLoggedIn) {
    YLOG_APP("Talk Service keeps {0} until the link is logged in again") << entry.client_msg_id;
    return SendOutcome::kWaitsForLogin;
  }
  // A refused frame gets no resend copy, so it is never sent after its answer.
  return sent->res == base::core::ResultOk ? SendOutcome::kSent : SendOutcome::kRefused;
}

void TalkService::AnswerUnsendable(const TalkSerialEntry& entry, int32_t code, TalkCallbackKind kind) {
  SendMsgAckParam param;
  param.res_code = code;
  param.client_msg_id = entry.client_msg_id;
  param.talk_id = entry.receiver;
  param.update_msglog = kind == kTalkCbSendMsgAck;
  if (!callbacks_[kind].Run(&param))
    YLOG_APP("Talk Service Send Msg Ack Cb Null!");
}

// ---------------------------------------------------------------------------
// Acknowledgements and expiry


int TalkService::OnPacket_SendMsgAck(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  SendMsgAckParam param;
  param.serial = frame.ser;
  param.res_code = frame.res;
  if (AckCarriesBody(param.res_code)) {
    // A body that cannot be read throws to the core's guard, which drops the
    // ack: the send ends by its resend or its expiry.
    param.body.unmarshal(body);
    param.msg_timetag = param.body.get_uint64(kTalkTagTime);
    param.client_msg_id = param.body.get_string(kTalkTagClientMsgId);
    param.server_msg_id = param.body.get_uint64(kTalkTagServerMsgId);
  }
  RunSendMsgAckCallback(param);
  return base::core::kOnPacketHandled;
}

void TalkService::DispatchSendMsgAck(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  OnPacket_SendMsgAck(frame, body);
}

int TalkService::OnPacket_SendCusomizedMsgAck(base::core::LinkFrame& frame) {
  SendMsgAckParam param;
  param.serial = frame.ser;
  param.res_code = frame.res;
  param.update_msglog = false;
  RunSendSysMsgAckCallback(param);
  return base::core::kOnPacketHandled;
}

void TalkService::RunSendMsgAckCallback(SendMsgAckParam& param) {
  // The entry ends here whether or not anyone listens, so a reused serial
  // never finds a stale pair.
  TalkSerialEntry entry;
  if (serial_map_.Take(param.serial, param.client_msg_id, &entry)) {
    param.talk_id = entry.receiver;
    param.client_msg_id = entry.client_msg_id;
  }
  if (!callbacks_[kTalkCbSendMsgAck].Run(&param))
    YLOG_APP("Talk Service Send Msg Ack Cb Null!");
}

void TalkService::RunSendSysMsgAckCallback(SendMsgAckParam& param) {
  TalkSerialEntry entry;
  if (serial_map_.Take(param.serial, std::string(), &entry)) {
    param.talk_id = entry.receiver;
    param.client_msg_id = entry.client_msg_id;
  }
  if (!callbacks_[kTalkCbSendSysMsgAck].Run(&param))
    YLOG_APP("Talk Service Send Custom System Msg Ack Cb Null!");
}

void TalkService::InvokeSendMsgOvertimeCb(const base::core::ResendTimeoutCoreCallbackParam& param) {
  for (uint16_t serial : param.serials) {
    SendMsgAckParam ack;
    ack.serial = serial;
    ack.res_code = param.code;
    RunSendMsgAckCallback(ack);
  }
}

void CallbackSendMsgOvertime(base::core::IAsynCallbackParam* param) {
  auto* expired = static_cast<base::core::ResendTimeoutCoreCallbackParam*>(param);
  if (!expired || !IYubCore_Get())
    return;
  if (auto* talk = base::core::ServiceOf<ITalkService>(IYubCore_Get()))
    talk->InvokeSendMsgOvertimeCb(*expired);
}

// ---------------------------------------------------------------------------
// Pushes

int TalkService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Talk Service OnPacket command id {0} res error: {1}") << static_cast<unsigned>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kTalkCidSendMsg:
      return OnPacket_SendMsgAck(frame, body);
    case kTalkCidSendCustomizedMsg:
      return OnPacket_SendCusomizedMsgAck(frame);
    case kTalkCidReceiveMsg:
      return OnPacket_ReceiveMsg(frame, body, false);
    case kTalkCidReceiveSyncMsg:
      return OnPacket_ReceiveMsg(frame, body, true);
    case kTalkCidDelRemoteSessions: return OnPacket_DelRemoteSessionList(frame);
    case kTalkCidReceiptPush: return OnPacket_ReceiveReceipt(frame, body);
    case kTalkCidReceiptSyncPush: return OnPacket_SyncReceipt(frame, body);
    case kTalkCidRecallPush: return OnPacket_RecevieRecallMsg(frame, body);
    case kTalkCidRecallListPush: case kTalkCidRecallSyncPush: return OnPacket_RecevieRecallMsgs(frame, body);
    case kTalkCidSessionAckPush: return OnPacket_SyncOnlineAckSession(frame, body, false);
    case kTalkCidSessionAckSyncPush: return OnPacket_SyncOnlineAckSession(frame, body, true);
    case kTalkCidSuperTeamAckSyncPush: return OnPacket_SyncSuperTeamAckSession(frame, body);
    case kTalkCidReceiveLeaveMsgs: return OnPacket_ReceiveAllLeaveMsg(frame, body);
    case kTalkCidReceiveRoamMsgs: case kTalkCidReceiveRoamMsgs2: return OnPacket_ReceiveSyncRoamMsgs(frame, body);
    case kTalkCidReceiveSysMsg: return OnPacket_ReceiveSysMsg(frame, body);
    case kTalkCidReceiveCustomizedMsg: return OnPacket_ReceiveCustomizedMsg(frame, body);
    case kTalkCidReceiveLeaveSysMsgs: return OnPacket_ReceiveAllLeaveSystemMsg(frame, body, false);
    case kTalkCidReceiveLeaveSuperTeamSysMsgs: return OnPacket_ReceiveAllLeaveSystemMsg(frame, body, true);
    case kTalkCidReceiveLeaveNetCallMsgs: return OnPacket_ReceiveAllLeaveNetCallMsg(frame, body);
    case kTalkCidReceiveBroadcastMsg: return OnPacket_ReceiveBroadcastMsg(frame, body);
    case kTalkCidReceiveBroadcastMsgs: return OnPacket_ReceiveBroadcastMsgs(frame, body);
    case kSessionOnLineCidChanged: {
      // The server-side session list's change notice; without that service
      // it counts as handled.
      auto* online = base::core::ServiceOf<ISessionOnlineService>(IYubCore_Get());
      return online ? online->OnPacket(frame, body) : base::core::kOnPacketHandled;
    }
    default:
      YLOG_APP("Talk Service OnPacket command id {0} is not support: ") << static_cast<unsigned>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

bool TalkService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  const bool relayed = frame.cid >= kSessionOnLineCidGetList && frame.cid <= kSessionOnLineCidDelete;
  if (!relayed && frame.res != base::core::ResultOk)  // the session-online service logs its own
    YLOG_WAR("Talk Service OnWaitablePacket command id {0} res error: {1}") << static_cast<unsigned>(frame.cid)
                                                                             << frame.res;
  if (!relayed)
    return DeliverAnswer(frame, body, callback);
  // Without that service the answer is dropped (and its request forgotten).
  auto* online = base::core::ServiceOf<ISessionOnlineService>(IYubCore_Get());
  return !online || online->OnWaitablePacket(frame, body, callback);
}

bool TalkService::RunReceiveMsgCallback(ReceiveMsgParam& param) {
  if (callbacks_[kTalkCbReceiveMsg].Run(&param))
    return true;
  YLOG_APP("Talk Service Receive Msg Cb Null!");
  return false;
}

}  // namespace service
}  // namespace yub
