#include "yub_chatroom_service/service/chatroom/room_messages.h"

#include <atomic>
#include <exception>
#include <utility>

#include "core/core/host_named_ids.h"
#include "core/core/result_code.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"

namespace yub_chatroom {
namespace service {

namespace {

// A server's message bag that cannot be read is logged; false.
bool ReadMessage(const base::core::LinkFrame& frame, const nbase::Unpack& body, base::core::Property& msg) {
  try {
    msg.unmarshal(body);
    return true;
  } catch (const std::exception& error) {
    YLOG_ERR("ChatRoom message of command {0} serial {1} unreadable: {2}")
        << static_cast<int>(frame.cid) << frame.ser << error.what();
    msg = base::core::Property();
    return false;
  }
}

}  // namespace

bool RoomMessageHostCanName(const base::core::Property& msg, const char* road) {
  // The host names a message and its sender by these ids, and the members a
  // notification speaks of by its attachment's.
  constexpr int32_t kTypeNotification = 5;
  return base::core::RecordHostCanName(msg, {kMsgTagClientId, kMsgTagFromId}, road) &&
         (msg.get_int32(kMsgTagType) != kTypeNotification || base::core::RecordHostCanName(msg, {kMsgTagAttach}, road));
}

namespace {

const base::core::Command<RoomMessages, RoomMessageRequest> kSendMsg{
    base::core::SVID_YUB_CHATROOM, kCidSendMsg, nullptr, base::core::kCoreTimeout, base::core::Unposted::kDropped,
    RoomMessages::kResendTries};

std::atomic<bool>& BatchReportSwitch() {
  static std::atomic<bool> on{false};
  return on;
}

}  // namespace

RoomMessages::RoomMessages(std::weak_ptr<base::core::IYubCore> core)
    : core_(std::move(core)), core_thread_([this] {
        std::shared_ptr<base::core::IYubCore> alive = core_.lock();
        return alive ? alive->CoreThreadId() : int64_t{-1};
      }()) {}

void RoomMessages::SetBatchReport(bool on) { BatchReportSwitch().store(on); }

bool RoomMessages::BatchReport() { return BatchReportSwitch().load(); }

void RoomMessages::Send(base::core::Property msg, Callback ack) {
  DCHECK_ON_THREAD(core_thread_);
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  Pending sending{msg.get_string(kMsgTagClientId), std::move(ack)};
  const base::core::LinkFrame sent =
      base::core::SendCommandNow(core, this, kSendMsg, RoomMessageRequest(std::move(msg)));
  if (sent.ser == 0) {
    // Never left and never will.
    SendChatRoomMsgAckParam param;
    param.room_id_ = room_id_;
    // A body that cannot be written answers as a host's text that could not
    // make one; the core's refusal for want of a free serial with its 416.
    param.error_code_ = sent.res == base::core::kResFrequently ? base::core::kResFrequently
                                                                : base::core::kResMsgNotConvertible;
    param.msg_.put_string(kMsgTagClientId, sending.client_id);
    if (sending.ack)
      sending.ack(&param);
    return;
  }
  // Its ack ends it, or the core's refusal (frequency control), which comes
  // after the send. One refused while the room is not logged in waits for the
  // login: its copy goes after the next one, and its ack, its expiry or the
  // room's end answers it.
  pending_[sent.ser] = std::move(sending);
}

int RoomMessages::OnAck(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(core_thread_);
  SendChatRoomMsgAckParam param;
  param.room_id_ = room_id_;
  param.error_code_ = frame.res;
  param.serial_ = frame.ser;
  if (frame.res == base::core::ResultOk)
    (void)ReadMessage(frame, body, param.msg_);
  Report(param);
  return frame.res;
}

void RoomMessages::OnResendTimeout(const std::list<uint16_t>& serials) {
  DCHECK_ON_THREAD(core_thread_);
  for (uint16_t serial : serials) {
    SendChatRoomMsgAckParam param;
    param.room_id_ = room_id_;
    param.error_code_ = base::core::ResultTimeout;
    param.serial_ = serial;
    Report(param);
  }
}

void RoomMessages::Report(SendChatRoomMsgAckParam& param) {
  DCHECK_ON_THREAD(core_thread_);
  Pending answered;
  auto it = pending_.find(param.serial_);
  if (it != pending_.end()) {
    answered = std::move(it->second);
    pending_.erase(it);
  } else {
    // Not a serial of ours (answered twice, or made up): nobody waits for it.
    YLOG_WAR("ChatRoom({0}) acknowledgement of unknown serial {1} dropped") << room_id_ << param.serial_;
    return;
  }
  // Without the server's message the host tells its sends apart by client id
  // alone; a bag that came back without it gets it too.
  if (param.error_code_ != base::core::ResultOk || !param.msg_.has_tag(kMsgTagClientId))
    param.msg_.put_string(kMsgTagClientId, answered.client_id);
  if (answered.ack)
    answered.ack(&param);
}

int RoomMessages::OnReceive(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(core_thread_);
  if (frame.res != base::core::ResultOk)
    return frame.res;
  ReceiveChatRoomMsgParam param;
  param.room_id_ = room_id_;
  if (!ReadMessage(frame, body, param.msg_))
    return base::core::kOnPacketLinkFrameError;
  if (!RoomMessageHostCanName(param.msg_, "a room message"))
    return base::core::kOnPacketLinkFrameError;
  if (param.msg_.get_int32(kMsgTagHighPriority) == 1)
    YLOG_APP("Receive chatroom({0}) high-priority msg {1}") << room_id_ << param.msg_.get_string(kMsgTagClientId);
  if (!BatchReport() || !batch_receive_callback_) {
    if (receive_callback_)
      receive_callback_(&param);
    return base::core::ResultOk;
  }
  if (received_.empty()) {
    if (std::shared_ptr<base::core::IYubCore> core = core_.lock())
      core->PostDelayedTask(FROM_HERE, ToWeakCallback([this] { DeliverBatch(); }), kBatchDelayMs);
  }
  received_.push_back(std::move(param.msg_));
  return base::core::ResultOk;
}

void RoomMessages::DeliverBatch() {
  DCHECK_ON_THREAD(core_thread_);
  std::list<base::core::Property> batch;
  batch.swap(received_);
  if (!batch_receive_callback_)
    return;
  ReceiveChatRoomMsgsParam param;
  param.room_id_ = room_id_;
  param.msgs_ = std::move(batch);
  YLOG_APP("Batch report message chatroom({0}) count : {1}") << room_id_ << param.msgs_.size();
  batch_receive_callback_(&param);
}

}  // namespace service
}  // namespace yub_chatroom
