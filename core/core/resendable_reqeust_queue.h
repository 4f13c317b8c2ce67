#ifndef CORE_CORE_RESENDABLE_REQEUST_QUEUE_H_
#define CORE_CORE_RESENDABLE_REQEUST_QUEUE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/time/time.h"
#include "core/core/core_callback_param.h"
#include "core/core/link_frame.h"
#include "core/core/monotonic_clock.h"
#include "core/core/serial_pool.h"
#include "extension/callback/weak_callback.h"
#include "zorvane_export.h"

namespace nbase {
class RepeatingTimer;
}

namespace base {
namespace core {

class IYubCore;

// One queued fire-and-forget request: a copy of its frame, its body (owned) and
// the tries left. Made by the SDK libraries' sending services.
class ZORVANE_EXPORT ResendableRequest {
 public:
  ResendableRequest(LinkFrame& frame, nbase::Marshallable* body, int tries);
  ResendableRequest(const ResendableRequest&) = delete;
  ResendableRequest& operator=(const ResendableRequest&) = delete;
  ~ResendableRequest();

  int64_t last_send_ms = 0;  // on the queue's clock; set when the queue takes it
  // When the frame last really left (the add, or the last resend the link
  // took), on the queue's clock: `last_send_ms` is pushed ahead by a resend.
  int64_t left_ms = 0;
  int tries_left;
  // The link did not take its last resend: it goes at the next pass, and only
  // a resend the link takes spends a try.
  bool waits_for_link = false;
  LinkFrame frame;
  nbase::Marshallable* body;
};

// Copies of requests that must reach the server across short link troubles. A
// frame with the same serial (and service id) removes its copy; a copy left too
// long (`resend_after_ms`) is sent again, and when its tries run out its serial
// is reported. A resend the link refuses (it is down) stays queued and goes at
// the next pass. Adds and clears come from the core thread, scans run on the
// thread that started the timer; one recursive lock covers entries and timer.
class ResendableRequestQueue : public nbase::SupportWeakCallback {
 public:
  static constexpr int64_t kResendAfterMs = 15000;
  // A copy whose tries are used up is reported at the first pass at least
  // this long after it last left: a last try made just before a pass (a
  // forced one after a login, on a core busy with what the new link brought)
  // has time for its answer, and one made at a pass has until the next.
  static constexpr int64_t kLastTryAnswerMs = 5000;

  explicit ResendableRequestQueue(std::weak_ptr<IYubCore> core,
                                  MonotonicClock clock = MonotonicNowMs,
                                  base::TimeDelta scan_period = base::TimeDelta::FromSeconds(10),
                                  int64_t resend_after_ms = kResendAfterMs);
  ~ResendableRequestQueue() override;

  // Takes ownership; a second request under a queued serial replaces the first.
  void AddResendableRequest(ResendableRequest* request);
  // Drops the entry of `serial`, whatever its service.
  void ClearSerail(unsigned short serial);
  // Drops the entry of `serial` only when it belongs to service `sid`: an answer
  // of another service that happens to carry the serial leaves it queued.
  void ClearSerail(unsigned short serial, uint8_t sid);
  // Forced pass: every entry with tries left is sent again at once.
  void SendCachedRequest();
  // The scan timer's pass.
  void OnScanResendableRequest();
  void DoResendCahcedRequest(bool force);
  // Reports every queued serial as ended with `code` and empties the queue (the
  // account that queued them is gone).
  void FlushAndReport(int32_t code);
  void StopTimer();
  void SetResendTimeoutCallback(const std::function<void(IAsynCallbackParam*)>& callback);
  // Before the first add: the core's serial pool, in which each copy holds
  // its serial while it waits here, so that no new frame is given it.
  void SetSerials(std::shared_ptr<SerialPool> serials);

  bool Contains(unsigned short serial);
  size_t size();

 private:
  void ReportExpired(const std::list<uint16_t>& serials, int32_t code);
  // One entry's turn in a pass, under the lock.
  void ResendIfDue(IYubCore& core, uint16_t serial, ResendableRequest& entry, int64_t now, bool force);
  // Deletes the entry at `it` and lets its serial go; under the lock.
  std::map<uint16_t, ResendableRequest*>::iterator Drop(std::map<uint16_t, ResendableRequest*>::iterator it);

  std::weak_ptr<IYubCore> core_;
  MonotonicClock clock_;
  base::TimeDelta scan_period_;
  const int64_t resend_after_ms_;
  std::recursive_mutex lock_;
  std::function<void(IAsynCallbackParam*)> resend_timeout_callback_;
  std::map<uint16_t, ResendableRequest*> entries_;
  std::shared_ptr<SerialPool> serials_;
  std::shared_ptr<nbase::RepeatingTimer> timer_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_RESENDABLE_REQEUST_QUEUE_H_
