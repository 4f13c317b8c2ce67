// The talk service's read receipts, session read acks and server-side
// session deletions. Invoke_ methods may be called from any thread; the rest
// runs on the core thread.
#include <memory>

#include "core/core/global_config.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/singleton.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Tries of a deletion's resend copy.
constexpr int kDeleteSessionsTries = 2;

bool SyncSessionAckEnabled() {
  return nbase::Singleton<base::core::GlobalConfig, true>::GetInstance()->sync_session_ack_;
}

// A receipt that could not be sent: its caller still hears back.
void AnswerReceipt(int32_t code, const base::core::Property& receipt, const TalkReplyCallback& reply,
                   const ReceiptResultCallback& callback) {
  SendReceiptAckParam param;
  param.res_code = code;
  param.peer_id = receipt.get_string(kReceiptTagPeer);
  param.callback = callback;
  if (reply)
    reply(&param);
}

void AnswerSessionAck(int32_t code, const SessionData& session, const TalkReplyCallback& reply) {
  SetSessionAckParam param;
  param.res_code = code;
  param.session_type = std::atoi(session.type.c_str());
  param.acks[session.id] = static_cast<uint64_t>(session.msg_time);
  if (reply)
    reply(&param);
}

void StoreTimetag(SyncItem item, uint64_t timetag) {
  if (ISyncService* sync = GetSyncService())
    sync->SetTimetag(item, timetag);
}

}  // namespace

bool TalkService::PostToCoreThread(std::function<void()> task) {
  return nbase::ThreadManager::PostTask(kThreadCore, ToWeakCallback(std::move(task)));
}

bool TalkService::SendWaitable(uint8_t cid, const nbase::Marshallable& body, base::core::CoreCallback callback) {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core) {
    YLOG_APP("Talk Service SendPacket command id {0} local error: ") << static_cast<unsigned>(cid);
    return false;
  }
  base::core::LinkFrame frame(static_cast<uint8_t>(base::core::SVID_YUB_TALK), cid);
  frame.res = base::core::ResultOk;
  core->SendWaitablePacket(frame, body, callback, -1);
  return true;
}

// ---------------------------------------------------------------------------
// Read receipts

void TalkService::Invoke_SendReceipt(const base::core::Property& receipt, const TalkReplyCallback& reply,
                                     const ReceiptResultCallback& callback) {
  if (!PostToCoreThread([this, receipt, reply, callback] { Remote_SendReceipt(receipt, reply, callback); }))
    AnswerReceipt(base::core::ResultNotLoggedIn, receipt, reply, callback);
}

void TalkService::Remote_SendReceipt(const base::core::Property& receipt, const TalkReplyCallback& reply,
                                     const ReceiptResultCallback& callback) {
  SendReceiptRequest request;
  request.receipt = receipt;
  request.callback = callback;
  if (!SendWaitable(kTalkCidSendReceipt, request, base::core::CoreCallback(reply, nbase::any(request))))
    AnswerReceipt(base::core::ResultNotLoggedIn, receipt, reply, callback);
}

void TalkService::OnWaitPacket_SendReceiptAck(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                              const base::core::CoreCallback& callback) {
  SendReceiptAckParam param;
  param.res_code = frame.res;
  if (const auto* request = nbase::any_cast_ptr<SendReceiptRequest>(&callback.context)) {
    param.peer_id = request->receipt.get_string(kReceiptTagPeer);
    param.callback = request->callback;
  }
  if (frame.res == base::core::ResultOk) {
    try {
      base::core::Property recorded;
      recorded.unmarshal(body);
      param.msgs.push_back(std::move(recorded));
    } catch (const std::exception&) {
      // The caller still hears the server's answer, without the read time.
      YLOG_ERR("Talk Service receipt reply {0} has a broken body") << frame.ser;
    }
  }
  if (callback.callback)
    callback.callback(&param);
}

int TalkService::OnPacket_ReceiveReceipt(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  ReceiveReceiptParam param;
  base::core::Property receipt;
  receipt.unmarshal(body);
  param.msgs.push_back(std::move(receipt));
  callbacks_[kTalkCbReceiveReceipt].Run(&param);
  return frame.res;
}

int TalkService::OnPacket_SyncReceipt(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  SyncReceiptResponse response;
  response.Read(body);
  ReceiveReceiptParam param;
  param.msgs = std::move(response.receipts);
  param.is_sync = true;
  StoreTimetag(kSyncItemMsgReceipt, response.timetag);
  callbacks_[kTalkCbReceiveReceipt].Run(&param);
  return frame.res;
}

// ---------------------------------------------------------------------------
// Session read acks

void TalkService::Invoke_SessionAck(const SessionData& session, const TalkReplyCallback& reply) {
  if (!PostToCoreThread([this, session, reply] { Remote_SessionAck(session, reply); }))
    AnswerSessionAck(base::core::ResultNotLoggedIn, session, reply);
}

void TalkService::Remote_SessionAck(const SessionData& session, const TalkReplyCallback& reply) {
  if (!SyncSessionAckEnabled())
    return;
  SetSessionAckRequest request;
  request.session_type = static_cast<uint8_t>(std::atoi(session.type.c_str()));
  request.session_id = session.id;
  request.read_time = static_cast<uint64_t>(session.msg_time);
  if (!SendWaitable(kTalkCidSessionAck, request, base::core::CoreCallback(reply, nbase::any(request))))
    AnswerSessionAck(base::core::ResultNotLoggedIn, session, reply);
}

void TalkService::OnWaitPacket_SetSessionAck(base::core::LinkFrame& frame, const base::core::CoreCallback& callback) {
  SetSessionAckParam param;
  param.res_code = frame.res;
  if (const auto* request = nbase::any_cast_ptr<SetSessionAckRequest>(&callback.context)) {
    param.session_type = request->session_type;
    param.acks[request->session_id] = request->read_time;
  }
  if (callback.callback)
    callback.callback(&param);
}

void TalkService::RunSessionAckCallback(int32_t session_type, std::map<std::string, uint64_t> acks, uint64_t timetag,
                                        bool is_sync) {
  SetSessionAckParam param;
  param.res_code = base::core::ResultOk;
  param.session_type = session_type;
  param.acks = std::move(acks);
  param.timetag = timetag;
  param.is_sync = is_sync;
  callbacks_[kTalkCbReceiveSessionAck].Run(&param);
}

int TalkService::OnPacket_SyncOnlineAckSession(base::core::LinkFrame& frame, const nbase::Unpack& body, bool list) {
  if (!list) {
    SyncAckSessionResponse ack;
    ack.Read(body);
    RunSessionAckCallback(ack.session_type, {{ack.session_id, ack.read_time}}, 0, false);
    return frame.res;
  }
  SyncAckListResponse acks;
  acks.Read(body);
  if (!acks.p2p_acks.empty())
    RunSessionAckCallback(0, std::move(acks.p2p_acks), acks.timetag, true);
  if (!acks.team_acks.empty())
    RunSessionAckCallback(1, std::move(acks.team_acks), acks.timetag, true);
  StoreTimetag(kSyncItemSessionAck, acks.timetag);
  return frame.res;
}

int TalkService::OnPacket_SyncSuperTeamAckSession(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  SyncSuperTeamAckResponse acks;
  acks.Read(body);
  if (!acks.acks.empty())
    RunSessionAckCallback(5, std::move(acks.acks), 0, true);
  return frame.res;
}

// ---------------------------------------------------------------------------
// Server-side session deletion

void TalkService::Invoke_DelRemoteSessionList(const std::list<base::core::Property>& sessions) {
  if (std::shared_ptr<base::core::IYubCore> core = IYubCore_Get())
    core->PostTask(ToWeakCallback([this, sessions] { Remote_DelRemoteSessionList(sessions); }));
}

void TalkService::Remote_DelRemoteSessionList(const std::list<base::core::Property>& sessions) {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core)
    return;
  base::core::LinkFrame frame(static_cast<uint8_t>(base::core::SVID_YUB_TALK), kTalkCidDelRemoteSessions);
  frame.res = base::core::ResultOk;
  auto* body = new DeleteSessionRequest();
  body->sessions = sessions;
  core->SendPacket(frame, *body);
  core->AddResendableRequest(new base::core::ResendableRequest(frame, body, kDeleteSessionsTries));
}

int TalkService::OnPacket_DelRemoteSessionList(base::core::LinkFrame& frame) {
  if (frame.res == base::core::ResultOk)
    return base::core::kOnPacketHandled;
  YLOG_APP("Failed to delete remote session list!");
  return base::core::kOnPacketLinkFrameError;
}

}  // namespace service
}  // namespace yub
