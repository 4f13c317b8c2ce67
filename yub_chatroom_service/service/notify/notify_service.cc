/*
 * Unwraps notify frames and passes the command inside each to the service it is meant for.
 * OnPacket checks the outer frame, reads the wrapper and completes the inner frame;
 * DispatchNotifyMessage turns exceptions into a return code; DispatchToOwner looks the service up
 * on the room's core, calls its OnPacket and logs the outcome. All three run on the core thread.
 */
#include "yub_chatroom_service/service/notify/notify_service.h"

#include <exception>
#include <utility>

#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"

namespace yub_chatroom {
namespace service {

namespace {

int64_t CoreThreadOf(const std::weak_ptr<base::core::IYubCore>& core) {
  std::shared_ptr<base::core::IYubCore> alive = core.lock();
  return alive ? alive->CoreThreadId() : -1;
}

}  // namespace

NotifyService::NotifyService(std::weak_ptr<base::core::IYubCore> core)
    : base::core::IService(base::core::SVID_YUB_NOTIFY), core_(std::move(core)), core_thread_(CoreThreadOf(core_)) {}

int NotifyService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(core_thread_);
  // A failed outer frame is dropped without a log and its body is not read.
  if (frame.res != 200)
    return base::core::kOnPacketHandled;
  if (frame.cid != kCidNotify && frame.cid != kCidNotify2) {
    YLOG_APP("ChatRoom({0}) NotifyService::OnPacket: command {1} is not support")
        << room_id_ << static_cast<int>(frame.cid);
    return base::core::kOnPacketCommandNotSupport;
  }
  base::core::NotifyFrame notify;
  try {
    notify.unmarshal(body);
  } catch (const std::exception& error) {
    YLOG_ERR("ChatRoom({0}) NotifyService::OnPacket: notify frame unreadable: {1}") << room_id_ << error.what();
    return base::core::kOnPacketLinkFrameError;
  }
  // A reference into the local `notify`, so the inner frame lives only until the dispatch returns;
  // an owner that needs it longer must copy it.
  base::core::LinkFrame& inner = notify.frame;
  // Serial and batch flag come from the outer frame and the key from the wrapper, replacing
  // whatever the inner frame held. This must happen before the dispatch, as the owner is given
  // this very frame.
  inner.ser = frame.ser;
  inner.notify_key = notify.notify_key;
  inner.in_batch = frame.in_batch;
  return DispatchNotifyMessage(inner, body);
}

int NotifyService::DispatchNotifyMessage(base::core::LinkFrame& inner, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(core_thread_);
  try {
    // The owner's own reading of the body runs inside this try, so a std::exception thrown there
    // ends as a return code and does not leave OnPacket.
    return DispatchToOwner(inner, body);
  } catch (const std::exception&) {
    YLOG_APP("-----------------ChatRoom({0}) NotifyService::OnPacket error---------------------------SID {1} CID {2}")
        << room_id_ << static_cast<int>(inner.sid) << static_cast<int>(inner.cid);
    return base::core::kOnPacketCommandNotSupport;
  }
}

int NotifyService::DispatchToOwner(base::core::LinkFrame& inner, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(core_thread_);
  // Saved before the owner gets the frame by non-const reference and could change it; as ints they
  // also log as numbers.
  const int sid = inner.sid;
  const int cid = inner.cid;
  // A notify frame never wraps another one.
  if (inner.sid == base::core::SVID_YUB_NOTIFY)
    return base::core::kOnPacketHandled;
  // Held until the function returns, so the core cannot go away while its service, a plain
  // pointer, is handling the frame. A core that is gone and a service that is not found are
  // answered alike.
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  base::core::IService* owner = core ? core->GetService(inner.sid) : nullptr;
  if (!owner) {
    YLOG_APP("ChatRoom({0}) NotifyService::OnPacket: Service Not Found, SID: {1}") << room_id_ << sid;
    YLOG_APP("ChatRoom({0}) NotifyService::OnPacket: kOnPacketCommandNotSupport, SID {1} CID {2} KEY {3}")
        << room_id_ << sid << cid << inner.notify_key;
    return base::core::kOnPacketCommandNotSupport;
  }
  const int result = owner->OnPacket(inner, body);
  // The switch only picks the log line; the owner's result is returned unchanged.
  switch (result) {
    case base::core::kOnPacketLinkFrameError:
      YLOG_APP("ChatRoom({0}) NotifyService::OnPacket: kOnPacketLinkFrameError, SID {1} CID {2} KEY {3}")
          << room_id_ << sid << cid << inner.notify_key;
      break;
    case base::core::kOnPacketCommandNotSupport:
      YLOG_APP("ChatRoom({0}) NotifyService::OnPacket: kOnPacketCommandNotSupport, SID {1} CID {2} KEY {3}")
          << room_id_ << sid << cid << inner.notify_key;
      break;
    case base::core::kOnPacketLocalError:
      YLOG_APP("ChatRoom({0}) NotifyService::OnPacket: kOnPacketLocalError, SID {1} CID {2} KEY {3}")
          << room_id_ << sid << cid << inner.notify_key;
      break;
    // Any value other than the three above is logged as success.
    default:
      YLOG_APP("ChatRoom({0}) NotifyService::OnPacket: Success, SID {1} CID {2} KEY {3}")
          << room_id_ << sid << cid << inner.notify_key;
      break;
  }
  return result;
}

}  // namespace service
}  // namespace yub_chatroom
