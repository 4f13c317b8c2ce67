// The talk service's read receipts, session read acks and server-side
// session deletions. Invoke_ methods may be called from any thread; the rest
// runs on the core thread.
#include <memory>

#include "core/core/global_config.h"
#include "core/core/host_named_ids.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/singleton.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Tries of a deletion's resend copy.
constexpr int kDeleteSessionsTries = 2;

// The setting is looked up on each call instead of being kept, so a changed value applies from the
// next ack on.
bool SyncSessionAckEnabled() {
  return nbase::Singleton<base::core::GlobalConfig, true>::GetInstance()->sync_session_ack_;
}

// Without a sync service the timetag is silently not stored; callers get no sign of it.
void StoreTimetag(SyncItem item, uint64_t timetag) {
  if (ISyncService* sync = GetSyncService())
    sync->SetTimetag(item, timetag);
}

}  // namespace

const Command<TalkService, SendReceiptRequest, PartialReply<base::core::Property>> TalkService::kSendReceipt{
    base::core::SVID_YUB_TALK, kTalkCidSendReceipt, &TalkService::OnSendReceiptAnswer, kCoreTimeout,
    Unposted::kRefused};
const Command<TalkService, SetSessionAckRequest> TalkService::kSessionAck{
    base::core::SVID_YUB_TALK, kTalkCidSessionAck, &TalkService::OnSessionAckAnswer, kCoreTimeout,
    Unposted::kRefused};
// There is no answer handler, and an unposted request is dropped, so the caller of a deletion
// never learns its outcome. The server's answer is only looked at in
// OnPacket_DelRemoteSessionList.
const Command<TalkService, DeleteSessionRequest> TalkService::kDelRemoteSessions{
    base::core::SVID_YUB_TALK, kTalkCidDelRemoteSessions, nullptr, kCoreTimeout, Unposted::kDropped,
    kDeleteSessionsTries};

// ---------------------------------------------------------------------------
// Read receipts

void TalkService::Invoke_SendReceipt(const base::core::Property& receipt, const TalkReplyCallback& reply,
                                     const ReceiptResultCallback& callback) {
  SendCommand(FROM_HERE, this, kSendReceipt, SendReceiptRequest(receipt, callback), reply);
}

void TalkService::OnSendReceiptAnswer(CommandAnswer<SendReceiptRequest, PartialReply<base::core::Property>>& answer) {
  SendReceiptAckParam param;
  param.res_code = answer.code;
  // The peer is taken from the request, so it is known even when the server refuses the receipt or
  // its body cannot be read.
  param.peer_id = answer.request.receipt.get_string(kReceiptTagPeer);
  param.callback = answer.request.callback;
  // Without it the caller still hears the server's answer, only not the read
  // time.
  if (answer.reply.body)
    param.msgs.push_back(std::move(*answer.reply.body));
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

int TalkService::OnPacket_ReceiveReceipt(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  ReceiveReceiptParam param;
  base::core::Property receipt;
  receipt.unmarshal(body);
  // A receipt that lacks a usable reader or message id is dropped without a callback. The frame's
  // result is still returned, so the dispatcher sees the same value as for a delivered receipt.
  if (!base::core::RecordHostCanName(receipt, {kReceiptTagReader, kReceiptTagClientMsgId}, "a read receipt"))
    return frame.res;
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
  // Filters the list in place: of three receipts with one unusable, the other two are still
  // delivered. It has to run before the callback below, which hands the list to the host.
  base::core::DropRecordsHostCannotName(param.msgs, {kReceiptTagReader, kReceiptTagClientMsgId}, "a read receipt");
  param.is_sync = true;
  // Stored before the callback, and even if every receipt was dropped. The callback then runs with
  // whatever is left, possibly an empty list, so its receiver must cope with no messages.
  StoreTimetag(kSyncItemMsgReceipt, response.timetag);
  callbacks_[kTalkCbReceiveReceipt].Run(&param);
  return frame.res;
}

// ---------------------------------------------------------------------------
// Session read acks

void TalkService::Invoke_SessionAck(const SessionData& session, const TalkReplyCallback& reply) {
  // When the setting is off nothing is sent and reply is not run, so a caller must not wait for
  // it.
  if (!SyncSessionAckEnabled())
    return;
  SendCommand(FROM_HERE, this, kSessionAck, SetSessionAckRequest(session), reply);
}

void TalkService::OnSessionAckAnswer(CommandAnswer<SetSessionAckRequest>& answer) {
  SetSessionAckParam param;
  param.res_code = answer.code;
  param.session_type = answer.request.session_type;
  // The param holds a map from session to read time because synced acks report many at once; here
  // it gets a single entry. Session "bob" read at 500 becomes {"bob": 500}.
  param.acks[answer.request.session_id] = answer.request.read_time;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

// Common path for acks that the server pushes; answers to our own acks go through
// OnSessionAckAnswer instead. The map is taken by value so that callers can move theirs in without
// a copy.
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
  // The flag tells which layout the body has, so it must match the packet. A single ack is
  // reported with timetag 0 and is_sync false, and leaves the stored timetag alone.
  if (!list) {
    SyncAckSessionResponse ack;
    ack.Read(body);
    RunSessionAckCallback(ack.session_type, {{ack.session_id, ack.read_time}}, 0, false);
    return frame.res;
  }
  SyncAckListResponse acks;
  acks.Read(body);
  // A param has room for one session type only, so one response can lead to two callbacks:
  // one-to-one acks as type 0, then team acks as type 1, both with the same timetag. An empty map
  // causes no callback.
  if (!acks.p2p_acks.empty())
    RunSessionAckCallback(0, std::move(acks.p2p_acks), acks.timetag, true);
  if (!acks.team_acks.empty())
    RunSessionAckCallback(1, std::move(acks.team_acks), acks.timetag, true);
  // Stored once, after both callbacks, and also when the response held no acks at all.
  StoreTimetag(kSyncItemSessionAck, acks.timetag);
  return frame.res;
}

int TalkService::OnPacket_SyncSuperTeamAckSession(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  SyncSuperTeamAckResponse acks;
  acks.Read(body);
  // Super team acks are reported as session type 5. The timetag is passed as 0 and none is stored
  // here, unlike the list of one-to-one and team acks above.
  if (!acks.acks.empty())
    RunSessionAckCallback(5, std::move(acks.acks), 0, true);
  return frame.res;
}

// ---------------------------------------------------------------------------
// Server-side session deletion

void TalkService::Invoke_DelRemoteSessionList(const std::list<base::core::Property>& sessions) {
  // The list is copied into the request, so the caller may change or free its own as soon as this
  // returns.
  SendCommand(FROM_HERE, this, kDelRemoteSessions, DeleteSessionRequest(sessions));
}

// Only the result of the frame counts. A failure is logged and turned into a link frame error for
// the dispatcher; no callback tells the host.
int TalkService::OnPacket_DelRemoteSessionList(base::core::LinkFrame& frame) {
  if (frame.res == base::core::ResultOk)
    return base::core::kOnPacketHandled;
  YLOG_APP("Failed to delete remote session list!");
  return base::core::kOnPacketLinkFrameError;
}

}  // namespace service
}  // namespace yub
