#include "yub_service/service/notify/notify_service.h"

#include <exception>

#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/notify/notify_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

// Only a notification its owner processed is acknowledged: one that failed
// to parse or to be stored stays on the server, which delivers it again.
bool OwnerSucceeded(int result) {
  return result != base::core::kOnPacketLinkFrameError &&
         result != base::core::kOnPacketCommandNotSupport &&
         result != base::core::kOnPacketLocalError;
}

bool OnCoreThread() {
  return nbase::ThreadManager::IsCurrentThread(kThreadCore);
}

}  // namespace

const Command<NotifyService, base::core::NotifyFrame> NotifyService::kMarkRead{base::core::SVID_YUB_NOTIFY,
                                                                               kNotifyCmdMarkRead};
const Command<NotifyService, BatchMarkReadRequest> NotifyService::kBatchMarkRead{base::core::SVID_YUB_NOTIFY,
                                                                                 kNotifyCmdBatchMarkRead};

NotifyService::NotifyService()
    : caching_sender_(this, &NotifyService::Invoke_MarkRead, &NotifyService::Invoke_BatchMarkRead),
      // Held sends run on the core thread, where this service is taken down
      // too; its destructor drops what is still held.
      held_(std::make_shared<HeldMarkReads>(
          [this](uint8_t sid, uint8_t cid, std::list<uint64_t> keys) { SendHeld(sid, cid, std::move(keys)); },
          [](std::function<void()> task) { return PostCoreTask(FROM_HERE, std::move(task)); })) {}

NotifyService::~NotifyService() { held_->DropAll(); }

int NotifyService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != 200) {
    YLOG_APP("Notify OnPacket Not Success");
    return base::core::kOnPacketHandled;
  }
  switch (frame.cid) {
    case kNotifyCmdKeyed:
    case kNotifyCmdKeyed2:
      return OnPacketGetNotify(frame, body);
    case kNotifyCmdMarkRead:
    case kNotifyCmdBatchMarkRead:
      return base::core::kOnPacketHandled;
    default:
      break;
  }
  base::core::LinkFrame relabelled = frame;
  if (!RelabelListPush(frame.cid, &relabelled.sid, &relabelled.cid))
    return base::core::kOnPacketCommandNotSupport;
  // A list is never marked read here: its owner acknowledges what it keeps.
  DispatchNotifyMessage(relabelled, body, nullptr);
  return base::core::kOnPacketHandled;
}

int NotifyService::OnPacketGetNotify(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  // A body too short for the key or the inner header throws here, before any
  // dispatch, and the core drops the frame.
  base::core::NotifyFrame notify;
  notify.unmarshal(body);
  base::core::LinkFrame& inner = notify.frame;
  inner.notify_key = notify.notify_key;
  inner.ser = frame.ser;
  inner.in_batch = frame.in_batch;
  base::core::LinkFrame dispatched = inner;
  return DispatchNotifyMessage(dispatched, body, &notify);
}

int NotifyService::DispatchNotifyMessage(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                         const base::core::NotifyFrame* notify) {
  bool marking = false;
  int result = base::core::kOnPacketCommandNotSupport;
  try {
    result = DispatchToOwner(frame, body, notify, &marking);
  } catch (const std::exception&) {
    YLOG_APP("-----------------NotifyService::OnPacket error---------------------------SID {0} CID {1}")
        << static_cast<int>(frame.sid) << static_cast<int>(frame.cid);
    // An owner that threw processed nothing; a failed acknowledgement keeps
    // the owner's result.
    if (!marking)
      result = base::core::kOnPacketCommandNotSupport;
  }
  return result;
}

int NotifyService::DispatchToOwner(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::NotifyFrame* notify, bool* marking) {
  const int sid = frame.sid;
  const int cid = frame.cid;
  if (frame.sid == base::core::SVID_YUB_NOTIFY) {
    YLOG_APP("NotifyService::OnPacket: serviceid is SVID_YUB_NOTIFY");
    return base::core::kOnPacketHandled;
  }
  auto core = IYubCore_Get();
  base::core::IService* owner = core ? core->GetService(frame.sid) : nullptr;
  if (!owner) {
    YLOG_APP("NotifyService::OnPacket: Service Not Found, SID: {0}") << sid;
    YLOG_APP("NotifyService::OnPacket: kOnPacketCommandNotSupport, SID {0} CID {1} KEY {2}")
        << sid << cid << frame.key;
    return base::core::kOnPacketCommandNotSupport;
  }
  const int result = owner->OnPacket(frame, body);
  switch (result) {
    case base::core::kOnPacketLinkFrameError:
      YLOG_APP("NotifyService::OnPacket: kOnPacketLinkFrameError, SID {0} CID {1} KEY {2}")
          << sid << cid << frame.key;
      break;
    case base::core::kOnPacketLocalError:
      YLOG_APP("NotifyService::OnPacket: kOnPacketLocalError, SID {0} CID {1} KEY {2}")
          << sid << cid << frame.key;
      break;
    case base::core::kOnPacketCommandNotSupport:
      YLOG_APP("NotifyService::OnPacket: kOnPacketCommandNotSupport, SID {0} CID {1} KEY {2}")
          << sid << cid << frame.key;
      return result;
    default:
      YLOG_APP("NotifyService::OnPacket: Success, SID {0} CID {1} KEY {2}") << sid << cid << frame.key;
      break;
  }
  *marking = true;
  if (notify && notify->notify_key != 0 && OwnerSucceeded(result) &&
      owner->IsNotifyMessageNeedMarkRead(notify))
    SendCommandNow(this, kMarkRead, *notify);
  return result;
}

// A mark-read asked for on the core thread (of a message just handed on)
// leaves at once rather than behind the frames and tasks queued there, a
// logout's request among them.
void NotifyService::Invoke_MarkRead(const base::core::NotifyFrame& notify) {
  if (OnCoreThread())
    SendCommandNow(this, kMarkRead, notify);
  else
    SendCommand(FROM_HERE, this, kMarkRead, notify);
}

void NotifyService::Invoke_BatchMarkRead(uint8_t sid, uint8_t cid, const std::list<uint64_t>& keys) {
  if (OnCoreThread())
    SendCommandNow(this, kBatchMarkRead, BatchMarkReadRequest(sid, cid, keys));
  else
    SendCommand(FROM_HERE, this, kBatchMarkRead, BatchMarkReadRequest(sid, cid, keys));
}

void NotifyService::Invoke_CachingMarkRead(uint8_t sid, uint8_t cid, uint64_t key) {
  // Not a row: the caching sender gathers keys on the core thread and sends
  // them later as one batch command.
  if (OnCoreThread()) {
    caching_sender_.SendMarkRead(sid, cid, key);
    return;
  }
  if (!PostCoreTask(FROM_HERE,
                    ToWeakCallback([this, sid, cid, key] { caching_sender_.SendMarkRead(sid, cid, key); })))
    YLOG_WAR("Notify Service cannot mark {0} read: no core thread") << key;
}

void NotifyService::SendHeld(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) {
  if (keys.size() == 1)
    Invoke_CachingMarkRead(sid, cid, keys.front());
  else if (!keys.empty())
    Invoke_BatchMarkRead(sid, cid, keys);
}

MarkReadRelease NotifyService::Invoke_HoldMarkRead(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) {
  DCHECK_ON_THREAD(kThreadCore);
  return held_->Hold(sid, cid, std::move(keys));
}

void NotifyService::Invoke_MarkReadAfterHeld(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) {
  DCHECK_ON_THREAD(kThreadCore);
  held_->Follow(sid, cid, std::move(keys));
}

void NotifyService::Invoke_SendGatheredMarkReads(base::TimeDelta wait_for_held) {
  DCHECK_ON_THREAD(kThreadCore);
  if (!held_->WaitThenSendReady(wait_for_held))
    YLOG_WAR("Notify Service: {0} mark-reads still wait for their history rows; they follow the logout")
        << static_cast<uint64_t>(held_->pending());
  caching_sender_.SendAll();
}

}  // namespace service
}  // namespace yub
