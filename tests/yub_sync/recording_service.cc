/*
 * Records frames on the core thread and answers them as the test scripted by command id. OnPacket
 * looks up the result, acknowledges a handled keyed frame the way AckOf says, and only then
 * appends to seen_ and wakes WaitForSeen. One mutex guards scripts and record, and it is not held
 * during calls into the notify service.
 */
#include "recording_service.h"

#include <chrono>

#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace sync_test {
namespace {
constexpr auto kGuard = std::chrono::seconds(30);  // against a hang only
}  // namespace

int RecordingService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  Seen seen;
  seen.sid = frame.sid;
  seen.cid = frame.cid;
  seen.ser = frame.ser;
  seen.notify_key = frame.notify_key;
  seen.key = frame.key;
  seen.body.assign(body.data(), body.size());
  int result = base::core::kOnPacketHandled;
  {
    // Scoped because AckOf below takes the same non-recursive mutex.
    std::lock_guard<std::mutex> hold(lock_);
    auto it = results_.find(frame.cid);
    if (it != results_.end())
      result = it->second;
  }
  // Acknowledged before the record shows, so that anything a test posts
  // after seeing it follows the acknowledgement on the core thread.
  if (frame.notify_key != 0 && result == base::core::kOnPacketHandled) {
    switch (AckOf(frame.cid)) {
      case Ack::kCached:
        yub::service::GetNotifyService()->Invoke_CachingMarkRead(frame.sid, frame.cid, frame.notify_key);
        break;
      case Ack::kDeferred: {
        base::core::NotifyFrame notify;
        notify.notify_key = frame.notify_key;
        // The posted task runs after OnPacket has returned, so it must not refer to the caller's
        // frame.
        notify.frame = frame;
        // Two hops later on the core thread: this post, then the mark's own.
        yub::service::IYubCore_Get()->PostTask(FROM_HERE, [notify] { yub::service::GetNotifyService()->Invoke_MarkRead(notify); });
        break;
      }
      case Ack::kByNotify:
        break;
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.push_back(std::move(seen));
  }
  changed_.notify_all();
  return result;
}

// True also for commands without an entry in acks_; false for the two kinds OnPacket acknowledges
// itself, so a key is not marked twice.
bool RecordingService::IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) {
  return AckOf(notify->frame.cid) == Ack::kByNotify;
}

RecordingService::Ack RecordingService::AckOf(uint8_t cid) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = acks_.find(cid);
  return it == acks_.end() ? Ack::kByNotify : it->second;
}

void RecordingService::SetResult(uint8_t cid, int result) {
  std::lock_guard<std::mutex> hold(lock_);
  results_[cid] = result;
}

void RecordingService::SetSelfAck(uint8_t cid) {
  std::lock_guard<std::mutex> hold(lock_);
  acks_[cid] = Ack::kCached;
}

void RecordingService::SetDeferredAck(uint8_t cid) {
  std::lock_guard<std::mutex> hold(lock_);
  acks_[cid] = Ack::kDeferred;
}

std::vector<RecordingService::Seen> RecordingService::seen() {
  std::lock_guard<std::mutex> hold(lock_);
  return seen_;
}

bool RecordingService::WaitForSeen(size_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  // The count covers everything recorded so far, not just new arrivals; false after the guard
  // time.
  return changed_.wait_for(hold, kGuard, [&] { return seen_.size() >= count; });
}

RecordingService* RegisterRecorder(uint16_t sid) {
  auto core = yub::service::IYubCore_Get();
  if (!core)
    return nullptr;
  auto* recorder = new RecordingService(sid);
  // A refused recorder still belongs to this function; after success the caller only borrows the
  // pointer.
  if (!core->RegisterService(recorder)) {
    recorder->Release();
    return nullptr;
  }
  return recorder;
}

}  // namespace sync_test
