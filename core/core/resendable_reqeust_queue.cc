/*
 * Keeps sent requests by serial and sends them again until they are cleared or run out of tries.
 * Adding an entry starts a repeating timer; its scans and the forced pass share one routine, which
 * resends what is due and collects what has expired. Entries leave through Drop, which also gives
 * back the serial's hold in the pool. The recursive lock guards the entries, timer and callback,
 * and expired serials are reported only after the scan or flush has released it.
 */
#include "core/core/resendable_reqeust_queue.h"

#include <list>

#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/timer/timer.h"

namespace base {
namespace core {

ResendableRequest::ResendableRequest(LinkFrame& frame_in, nbase::Marshallable* body_in, int tries)
    : tries_left(tries), frame(frame_in), body(body_in) {}

// The request owns its body, so the body must come from new and must not be freed elsewhere.
ResendableRequest::~ResendableRequest() {
  delete body;
}

ResendableRequestQueue::ResendableRequestQueue(std::weak_ptr<IYubCore> core, MonotonicClock clock,
                                               base::TimeDelta scan_period, int64_t resend_after_ms)
    : core_(std::move(core)), clock_(std::move(clock)), scan_period_(scan_period), resend_after_ms_(resend_after_ms) {}

ResendableRequestQueue::~ResendableRequestQueue() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  timer_.reset();
  // The pool outlives the queue: a core that starts again makes a new queue.
  for (auto it = entries_.begin(); it != entries_.end();)
    it = Drop(it);
}

// Set the pool before the first add: an entry added without one takes no hold, yet Drop releases
// one as soon as a pool is there.
void ResendableRequestQueue::SetSerials(std::shared_ptr<SerialPool> serials) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  serials_ = std::move(serials);
}

// Call with lock_ held. Returns the next iterator, so a loop can erase while it walks the map.
std::map<uint16_t, ResendableRequest*>::iterator ResendableRequestQueue::Drop(
    std::map<uint16_t, ResendableRequest*>::iterator it) {
  if (serials_)
    serials_->Release(it->first, SerialPool::kResendCopy);
  delete it->second;
  return entries_.erase(it);
}

void ResendableRequestQueue::SetResendTimeoutCallback(
    const std::function<void(IAsynCallbackParam*)>& callback) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  resend_timeout_callback_ = callback;
}

// Takes ownership of the request and stamps both times with now, as the caller's own send counts
// as the first.
void ResendableRequestQueue::AddResendableRequest(ResendableRequest* request) {
  if (!request)
    return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const uint16_t serial = request->frame.ser;
  request->last_send_ms = clock_();
  request->left_ms = request->last_send_ms;
  auto it = entries_.find(serial);
  // A duplicate serial replaces the old request but takes no second hold: one entry, one hold, one
  // release.
  if (it != entries_.end()) {
    YLOG_ERR("Bad Add Packet of {0}") << serial;
    delete it->second;
    it->second = request;
  } else {
    entries_[serial] = request;
    if (serials_)
      (void)serials_->Hold(serial, SerialPool::kResendCopy);
  }
  YLOG_PRO("Add Packet For Resend {0}") << serial;
  // Also true after StopTimer, so the next add starts scanning again.
  if (!timer_) {
    timer_ = std::make_shared<nbase::RepeatingTimer>();
    timer_->Start(scan_period_, ToWeakCallback([this]() { OnScanResendableRequest(); }));
  }
}

void ResendableRequestQueue::ClearSerail(unsigned short serial) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = entries_.find(serial);
  if (it == entries_.end())
    return;
  YLOG_PRO("Clean Packet of {0}") << serial;
  Drop(it);
}

void ResendableRequestQueue::ClearSerail(unsigned short serial, uint8_t sid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = entries_.find(serial);
  if (it == entries_.end() || it->second->frame.sid != sid)
    return;
  // Takes lock_ a second time, which works only because the mutex is recursive.
  ClearSerail(serial);
}

void ResendableRequestQueue::SendCachedRequest() {
  DoResendCahcedRequest(true);
}

void ResendableRequestQueue::OnScanResendableRequest() {
  DoResendCahcedRequest(false);
}

void ResendableRequestQueue::DoResendCahcedRequest(bool force) {
  // Filled under the lock and reported after it, so the callback does not run with lock_ held.
  std::list<uint16_t> expired;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::shared_ptr<IYubCore> core = core_.lock();
    if (!core)
      return;
    const int64_t now = clock_();
    for (auto it = entries_.begin(); it != entries_.end();) {
      ResendableRequest* entry = it->second;
      // The last try has gone out; the entry stays kLastTryAnswerMs longer so an answer can still
      // clear it. A forced pass does not shorten this wait.
      if (entry->tries_left <= 0) {
        if (now - entry->left_ms < kLastTryAnswerMs) {
          ++it;
          continue;
        }
        expired.push_back(it->first);
        it = Drop(it);
        continue;
      }
      ResendIfDue(*core, it->first, *entry, now, force);
      ++it;
    }
  }
  ReportExpired(expired, ResultTimeout);
}

void ResendableRequestQueue::ResendIfDue(IYubCore& core, uint16_t serial, ResendableRequest& entry, int64_t now,
                                        bool force) {
  // A negative gap (a forced pass pushed the entry ahead) is not due.
  const int64_t gap = now - entry.last_send_ms;
  // With resend_after_ms_ 15000 and a last send at 100000, a scan at 112000 skips the entry and
  // one at 115000 sends it. An entry waiting for the link is tried on every scan, whatever its
  // gap.
  if (!force && !entry.waits_for_link && gap < resend_after_ms_)
    return;
  if (!core.ResendPacket(entry.frame, *entry.body)) {
    // Spending a try and pushing the entry ahead would lose it across an
    // outage: it would wait 15 s after the link is back, or expire unsent.
    if (!entry.waits_for_link)
      YLOG_APP("Resend of {0} waits for the link and its login") << serial;
    entry.waits_for_link = true;
    return;
  }
  // The schedule moves on by one period, not to now: in that example a forced pass at 103000 sets
  // last_send_ms to 115000, making the next ordinary resend due at 130000.
  --entry.tries_left;
  // After an outage the try counts from when the frame really left.
  entry.last_send_ms = entry.waits_for_link ? now : entry.last_send_ms + resend_after_ms_;
  entry.waits_for_link = false;
  // Holds the real sending time, from which the wait after the last try is measured.
  entry.left_ms = now;
  YLOG_PRO("Resend Packet of {0}, {1} Times Left, gapDuration: {2}")
      << serial << entry.tries_left << static_cast<long long>(gap / 1000);
}

void ResendableRequestQueue::FlushAndReport(int32_t code) {
  std::list<uint16_t> flushed;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      flushed.push_back(it->first);
      it = Drop(it);
    }
  }
  if (!flushed.empty())
    YLOG_APP("Flush {0} resend entries at logout") << static_cast<unsigned long>(flushed.size());
  ReportExpired(flushed, code);
}

// The callback is copied under the lock and called without it. Its parameter lives on this stack,
// so the pointer is good only during the call.
void ResendableRequestQueue::ReportExpired(const std::list<uint16_t>& serials, int32_t code) {
  if (serials.empty())
    return;
  std::function<void(IAsynCallbackParam*)> callback;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    callback = resend_timeout_callback_;
  }
  if (!callback)
    return;
  ResendTimeoutCoreCallbackParam param(core_, serials, code);
  callback(&param);
}

void ResendableRequestQueue::StopTimer() {
  std::shared_ptr<nbase::RepeatingTimer> timer;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Swapped out under the lock but stopped outside it, so Stop never runs while this call holds
    // lock_. The entries stay queued.
    timer.swap(timer_);
  }
  if (timer)
    timer->Stop();
}

bool ResendableRequestQueue::Contains(unsigned short serial) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return entries_.count(serial) != 0;
}

size_t ResendableRequestQueue::size() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return entries_.size();
}

}  // namespace core
}  // namespace base
