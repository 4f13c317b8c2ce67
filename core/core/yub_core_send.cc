// The core's send path: serials, the may-this-be-sent check and frequency
// control, refusals posted after the send, the table of waitable requests
// with its time-out timer, and the resend queue.
#include "core/core/yub_core_impl.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/core/command.h"
#include "core/core/frequency_controller.h"
#include "core/core/global_config.h"
#include "core/core/handle_guarded.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/result_code.h"
#include "core/core/send_before_login.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/timer/timer.h"

namespace base {
namespace core {

namespace {

// The one answer whose command id may differ from its request's: a frame of a
// super team's member list, which comes under its own command id.
constexpr uint8_t kPartialAnswerSid = SVID_YUB_SUPER_TEAM;
constexpr uint8_t kPartialAnswerCid = 113;

}  // namespace

// ---------------------------------------------------------------------------
// Resend queue

std::shared_ptr<ResendableRequestQueue> YubCore_Impl::resend_queue() {
  std::lock_guard<std::mutex> guard(resend_lock_);
  return resend_queue_;
}

void YubCore_Impl::RegisterResendTimeoutCallback(
    const std::function<void(IAsynCallbackParam*)>& cb) {
  if (auto queue = resend_queue())
    queue->SetResendTimeoutCallback(cb);
}

void YubCore_Impl::AddResendableRequest(ResendableRequest* request) {
  if (auto queue = resend_queue())
    queue->AddResendableRequest(request);
  else
    delete request;
}

void YubCore_Impl::ClearResendableRequest(unsigned short serial) {
  if (auto queue = resend_queue())
    queue->ClearSerail(serial);
}

void YubCore_Impl::ResendCachedRequest() {
  if (auto queue = resend_queue())
    queue->SendCachedRequest();
}

bool YubCore_Impl::ResendPacket(LinkFrame& frame, nbase::Marshallable& body) {
  // A copy asks what its first send asked: before the link is logged in (again)
  // it would reach a server that does not know the sender yet, or ride the
  // handshake of a new link in place of its login.
  if (PacketCanBeSend(frame) != ResultOk)
    return false;
  ILinkService* link = link_service();
  return link && link->SendPacket(frame, body);
}

// ---------------------------------------------------------------------------
// Sending

std::optional<uint16_t> YubCore_Impl::NextSerial() {
  return waitables_.NextSerial();
}

namespace {

void LogNoSerial(const LinkFrame& frame, size_t count) {
  YLOG_WAR("SID {0} CID {1} refused: all {2} serials are held by requests still waiting")
      << static_cast<int>(frame.sid) << static_cast<int>(frame.cid) << static_cast<unsigned long>(count);
}

}  // namespace

int YubCore_Impl::PacketCanBeSend(const LinkFrame& frame) {
  if (callbacks_.packet_can_be_sent)
    return callbacks_.packet_can_be_sent(Self(), frame);
  return base::core::PacketCanbeSend(this, frame, frame.sid == auth_service_id_);
}

std::shared_ptr<FrequencyController> YubCore_Impl::frequency_controller() {
  std::lock_guard<std::mutex> guard(fc_lock_);
  if (!frequency_controller_)
    frequency_controller_ = std::make_shared<FrequencyController>(timing_.clock);
  return frequency_controller_;
}

bool YubCore_Impl::CheckPacketToSend(const LinkFrame& frame) {
  return frequency_controller()->CheckPacketToSend(frame);
}

void YubCore_Impl::PostRefusal(const tracked_objects::Location& from, LinkFrame& frame, int code,
                               std::optional<CoreCallback> callback) {
  frame.res = static_cast<uint16_t>(code);
  std::weak_ptr<YubCore_Impl> weak = SelfImpl();
  // The sender hears its refusal as it hears an answer: from the core thread,
  // after the send has returned, never inside it.
  if (PostTask(from, [weak, frame, callback = std::move(callback)]() mutable {
        if (std::shared_ptr<YubCore_Impl> core = weak.lock())
          core->DeliverRefusal(frame, callback ? &*callback : nullptr);
      }))
    return;
  YLOG_WAR("Refusal {0} of SID {1} CID {2} SER {3} dropped: no core thread")
      << code << frame.sid << frame.cid << frame.ser;
}

void YubCore_Impl::DeliverRefusal(LinkFrame& frame, const CoreCallback* callback) {
  DCHECK_ON_THREAD(CoreThreadId());
  if (callback) {
    DeliverWaitableResult(frame, *callback);
    return;
  }
  // A frame refused for want of a login whose resend copy waits is answered
  // by that copy: the pass after the next login sends it, and its answer or
  // its expiry ends it. Its sender hearing the refusal too would answer it
  // twice.
  if (frame.res == ResultNotLoggedIn) {
    std::shared_ptr<ResendableRequestQueue> queue = resend_queue();
    if (queue && queue->Contains(frame.ser)) {
      YLOG_APP("SID {0} CID {1} SER {2} waits for the login in the resend queue") << frame.sid << frame.cid
                                                                                  << frame.ser;
      return;
    }
  }
  frame.key = GetUid();
  if (std::shared_ptr<const ServiceLife> serving = services_.HoldServing(frame.sid)) {
    nbase::Unpack empty(nullptr, 0);
    (void)HandleGuarded(frame, [&] { serving->service()->OnPacket(frame, empty); });
  }
}

void YubCore_Impl::DeliverWaitableResult(LinkFrame& frame, const CoreCallback& callback) {
  DCHECK_ON_THREAD(CoreThreadId());
  frame.key = GetUid();
  if (frame.res != ResultOk) {
    YLOG_ERR("Error , WaitablePacke SID {0} CID {1} SER {2} RES {3}")
        << frame.sid << frame.cid << frame.ser << frame.res;
  }
  nbase::Unpack empty(nullptr, 0);
  if (std::shared_ptr<const ServiceLife> serving = services_.HoldServing(frame.sid)) {
    (void)HandleGuarded(frame, [&] { serving->service()->OnWaitablePacket(frame, empty, callback); });
    return;
  }
  // Its service was taken down meanwhile: a request of the request mechanism
  // keeps the service that answers it, and hears the code that took it down.
  if (const int32_t ended = ServiceEndedCode(callback))
    frame.res = static_cast<uint16_t>(ended);
  (void)HandleGuarded(frame, [&] { (void)DeliverAnswer(frame, empty, callback); });
}

unsigned short YubCore_Impl::SendPacket(LinkFrame& frame, const nbase::Marshallable& body) {
  const std::optional<uint16_t> next = NextSerial();
  if (!next) {
    // Any serial it took would be matched to the request that holds it, its
    // refusal too: it is refused in the frame returned alone (serial 0, 416),
    // and its sender answers it.
    LogNoSerial(frame, waitables_.serials()->count());
    frame.ser = 0;
    frame.res = static_cast<uint16_t>(ResultFrequencyControlled);
    return 0;
  }
  const uint16_t serial = *next;
  frame.ser = serial;
  int code = PacketCanBeSend(frame);
  if (code == ResultOk) {
    if (CheckPacketToSend(frame)) {
      if (ILinkService* link = link_service())
        link->SendPacket(frame, body);
      return serial;
    }
    code = ResultFrequencyControlled;
  }
  PostRefusal(FROM_HERE, frame, code, std::nullopt);
  return serial;
}

void YubCore_Impl::SendWaitablePacket(LinkFrame& frame, const nbase::Marshallable& body,
                                      const CoreCallback& callback, int timeout_s) {
  const std::optional<uint16_t> serial = NextSerial();
  // Without a free serial it is refused as a send over the frequency limit:
  // it may be asked again once requests still waiting have been answered.
  frame.ser = serial.value_or(0);
  int code = waitables_closed_ ? kResSDKNotReady : !serial ? ResultFrequencyControlled : PacketCanBeSend(frame);
  if (!serial)
    LogNoSerial(frame, waitables_.serials()->count());
  if (code == ResultOk) {
    if (!CanConnectInternet()) {
      code = ResultNoNetwork;
    } else if (!CheckPacketToSend(frame)) {
      code = ResultFrequencyControlled;
    } else {
      const int timeout =
          timeout_s < 0 ? nbase::Singleton<GlobalConfig, true>::GetInstance()->custom_timeout_
                        : timeout_s;
      // Stored before it leaves, so an answer that comes back at once finds it.
      if (!AddWaitableRequest(frame, timeout, callback)) {
        code = ResultFrequencyControlled;
      } else {
        ILinkService* link = link_service();
        if (link && link->SendPacket(frame, body))
          return;
        // Without a link the request can never be answered: refuse it now
        // rather than let it wait for its time-out.
        waitables_.Erase(frame.ser);
        code = ResultNoNetwork;
      }
    }
  }
  PostRefusal(FROM_HERE, frame, code, callback);
}

bool YubCore_Impl::AddWaitableRequest(const LinkFrame& frame, int timeout_s,
                                      const CoreCallback& callback) {
  if (!waitables_.Add(frame, timeout_s, callback)) {
    YLOG_ERR("SID {0} CID {1} refused: its serial {2} is held already")
        << static_cast<int>(frame.sid) << static_cast<int>(frame.cid) << frame.ser;
    return false;
  }
  std::lock_guard<std::mutex> guard(timer_lock_);
  if (!core_timer_ && !core_timer_stopped_) {
    core_timer_ = std::make_unique<nbase::RepeatingTimer>();
    core_timer_->Start(timing_.waitable_tick, ToWeakCallback([this]() { OnCoreTimeFired(); }));
  }
  return true;
}

size_t YubCore_Impl::WaitableRequestCount() {
  return waitables_.size();
}

size_t YubCore_Impl::HeldSerialCount() {
  return waitables_.serials()->held();
}

void YubCore_Impl::OnCoreTimeFired() {
  DCHECK_ON_THREAD(CoreThreadId());
  // Each time-out is delivered once and its request is gone, whether or not the
  // service consumed it: answering again every tick would report it many times.
  for (WaitableRequest& request : waitables_.TakeExpired()) {
    request.frame.res = ResultTimeout;
    DeliverWaitableResult(request.frame, request.callback);
  }
}

void YubCore_Impl::ClearAllWaitableRequests(int32_t code) {
  std::vector<WaitableRequest> requests = waitables_.TakeAll();
  if (requests.empty())
    return;
  YLOG_APP("Info: {0} Waitable Requests") << static_cast<unsigned long>(requests.size());
  for (WaitableRequest& request : requests) {
    request.frame.res = static_cast<uint16_t>(code);
    DeliverWaitableResult(request.frame, request.callback);
  }
}

bool YubCore_Impl::HandleWaitablePacket(LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(CoreThreadId());
  std::optional<WaitableRequest> waiting = waitables_.Find(frame.ser);
  if (!waiting)
    return false;
  const LinkFrame& stored = waiting->frame;
  const CoreCallback& callback = waiting->callback;
  const uint64_t id = waiting->id;
  if (stored.sid != frame.sid) {
    YLOG_ERR("Service ID Not Match, {0} vs {1}") << stored.sid << frame.sid;
    return false;
  }
  LinkFrame copy = frame;
  if (copy.cid != stored.cid) {
    const bool partial = frame.sid == kPartialAnswerSid && frame.cid == kPartialAnswerCid;
    if (!partial) {
      YLOG_ERR("Command ID Not Match, SID:{0} - **** stored {1} vs {2} ****")
          << frame.sid << stored.cid << frame.cid;
      copy.cid = stored.cid;
    }
  }
  std::shared_ptr<const ServiceLife> serving = services_.HoldServing(stored.sid);
  if (!serving)
    return false;
  IService* service = serving->service();
  if (copy.res != ResultOk) {
    YLOG_ERR("Error , WaitablePacke SID {0} CID {1} SER {2} RES {3}")
        << copy.sid << copy.cid << copy.ser << copy.res;
  }
  if (!service->OnWaitablePacket(copy, body, callback))
    return false;
  if (copy.sid == stored.sid && copy.cid == stored.cid)
    waitables_.Remove(frame.ser, id);
  return true;
}

}  // namespace core
}  // namespace base
