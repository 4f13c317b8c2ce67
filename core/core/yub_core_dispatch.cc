// What reaches the core from its link: frames taken in on the link thread
// and dispatched on the core thread, and the link's connect, disconnect and
// heart-ping events.
#include "core/core/yub_core_impl.h"

#include <string>
#include <utility>

#include "core/core/compress_info.h"
#include "core/core/frequency_controller.h"
#include "core/core/handle_guarded.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/yub_task.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"

namespace base {
namespace core {

void YubCore_Impl::OnPacket(nbase::Unpack& data, ReceivedFrameBuffer* whole) {
  DCHECK_ON_THREAD(LinkThreadId());
  LinkFrame frame;
  frame.unmarshal(data);
  std::string body;
  size_t body_offset = 0;
  std::function<void(std::string)> give_back;
  if (frame.tag & kLinkFrameTagCompressed) {
    CompressInfo inflated;
    if (!inflated.uncompress(data)) {
      // A body that does not inflate cannot be read by its service: drop the frame
      // rather than hand it raw bytes it would misread.
      YLOG_ERR("Drop frame SID {0} CID {1} SER {2}: body does not inflate")
          << frame.sid << frame.cid << frame.ser;
      OnParseError();
      return;
    }
    frame.tag &= static_cast<uint8_t>(~kLinkFrameTagCompressed);
    body.assign(inflated.data(), inflated.length());
  } else if (whole && data.data() >= whole->bytes.data() &&
             data.data() + data.size() <= whole->bytes.data() + whole->bytes.size()) {
    // The link's own buffer: taken over, the body found at its offset, and
    // given back once the frame was dispatched.
    body_offset = static_cast<size_t>(data.data() - whole->bytes.data());
    body = std::move(whole->bytes);
    give_back = whole->give_back;
  } else {
    body.assign(data.data(), data.size());
  }
  YLOG_APP("Receive Packet : SID {0} CID {1} SER {2} RES {3}")
      << frame.sid << frame.cid << frame.ser << frame.res;
  nbase::Unpack reader(body.data() + body_offset, body.size() - body_offset);
  frequency_controller()->FilterPacketReceived(frame, reader);
  // Most frames leave the body unread here: it is handed on whole.
  const size_t unread = static_cast<size_t>(reader.data() - body.data());
  std::weak_ptr<YubCore_Impl> weak = SelfImpl();
  // The body is moved along, not copied: the task runs once.
  PostTask(FROM_HERE, [weak, frame, body = std::move(body), unread, give_back = std::move(give_back)]() mutable {
    PacketDispatchTask task(weak, frame, std::move(body), unread, std::move(give_back));
    task.Run();
  });
}

void YubCore_Impl::DispatchPacket(LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(CoreThreadId());
  // An answer that cannot be read answers nothing: its request keeps its
  // resend copy and ends by a resend or its expiry, like one never answered.
  if (!HandleGuarded(frame, [&] { DispatchToService(frame, body); })) {
    OnParseError();
    return;
  }
  // Only the service that queued a copy can acknowledge it.
  if (auto queue = resend_queue())
    queue->ClearSerail(frame.ser, frame.sid);
}

void YubCore_Impl::DispatchToService(LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(CoreThreadId());
  if (HandleWaitablePacket(frame, body)) {
    YLOG_PRO("Waitable LinkFrame SID {0} CID  {1} Handled") << frame.sid << frame.cid;
    return;
  }
  std::shared_ptr<const ServiceLife> serving = services_.HoldServing(frame.sid);
  if (!serving) {
    YLOG_ERR("service is nil, service id is {0}") << frame.sid;
    return;
  }
  serving->service()->OnPacket(frame, body);
}

void YubCore_Impl::OnConnected(NetErrorCode code) {
  DCHECK_ON_THREAD(LinkThreadId());
  std::function<void(IAsynCallbackParam*)> callback = link_events_.Get().connect;
  if (!callback)
    return;
  ConnectLinkCoreCallbackParam param(Self(), code == kNetConnected);
  callback(&param);
}

void YubCore_Impl::OnHeartPingTimeout(std::string host, uint32_t port, uint32_t max_count,
                                      uint32_t count) {
  DCHECK_ON_THREAD(LinkThreadId());
  std::function<void(IAsynCallbackParam*)> callback = link_events_.Get().ping_timeout;
  if (!callback)
    return;
  SendPingTimeOutCoreCallbackParam param(Self(), std::move(host), port, max_count, count);
  callback(&param);
}

void YubCore_Impl::OnDisConnected(NetErrorCode code) {
  DCHECK_ON_THREAD(LinkThreadId());
  if (disconnect_handled_.exchange(true)) {
    login_status_ = kLoginStatusNone;
    YLOG_APP("Warning: OnDisConnected callback ignored because it has executed once!");
    return;
  }
  std::weak_ptr<YubCore_Impl> weak = SelfImpl();
  PostTask(FROM_HERE, [weak, code]() {
    DisConnectTask task(weak, code);
    task.Run();
  });
}

void YubCore_Impl::OnDisConnectedInWorkThread(NetErrorCode code) {
  DCHECK_ON_THREAD(CoreThreadId());
  login_status_ = kLoginStatusNone;
  YLOG_WAR("Disconnected from server, error: {0}({1})")
      << (code == kConnectFailed ? "kConnectFailed" : "kNetError") << static_cast<int>(code);
  const LinkEventCallbacks::Copy callbacks = link_events_.Get();
  if (code == kConnectFailed && link_service() && callbacks.connect) {
    ConnectLinkCoreCallbackParam param(Self(), false);
    callbacks.connect(&param);
  }
  ClearAllWaitableRequests(ResultTimeout);
  if (callbacks.disconnect) {
    IAsyncCoreCallbackParam param(Self());
    callbacks.disconnect(&param);
  }
}

// Link thread (a frame the cutter gave up on) or core thread (one its
// service could not read): it only logs.
void YubCore_Impl::OnParseError() {
  YLOG_ERR("Parse error on core {0}") << core_id_;
}

}  // namespace core
}  // namespace base
