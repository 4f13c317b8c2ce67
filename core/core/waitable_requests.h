#ifndef CORE_CORE_WAITABLE_REQUESTS_H_
#define CORE_CORE_WAITABLE_REQUESTS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/monotonic_clock.h"
#include "core/core/serial_pool.h"

namespace base {
namespace core {

// One request waiting for its answer.
struct WaitableRequest {
  LinkFrame frame;
  int64_t send_time_ms = 0;  // on the core's monotonic clock
  CoreCallback callback;
  int timeout_s = 0;
  uint64_t id = 0;  // tells a request from a later one stored under the same serial
};

// The requests of one core that wait for their answers, by serial, and the
// pool that gives every frame the core sends its serial: a request holds its
// serial while it waits here. Any thread: its own lock guards it, and what
// leaves the table is handed to the caller, who delivers it with no lock held.
class WaitableRequests {
 public:
  WaitableRequests();

  void SetClock(MonotonicClock clock) { clock_ = std::move(clock); }
  // Before the first serial is given: how many serials there are (the wire's
  // 65,535 unless a test wants fewer).
  void SetSerialCount(uint16_t count);
  // The pool, shared with the resend queue, whose copies hold serials too.
  std::shared_ptr<SerialPool> serials() const { return serials_; }

  // The free serial freed longest ago, never 0; none when every serial is
  // held by a request waiting here or a copy in the resend queue, so that an
  // answer can never be matched to the wrong request.
  std::optional<uint16_t> NextSerial();
  // Stores a request sent as `frame` (its serial given), stamped now. False,
  // nothing stored, when its serial is held already: what holds it is never
  // overwritten.
  [[nodiscard]] bool Add(const LinkFrame& frame, int timeout_s, const CoreCallback& callback);
  // Forgets the request of `serial` (one whose frame never left).
  void Erase(uint16_t serial);
  // A copy of the request of `serial`, if one waits.
  std::optional<WaitableRequest> Find(uint16_t serial);
  // Removes the request of `serial` if it is still the one numbered `id`.
  bool Remove(uint16_t serial, uint64_t id);
  // Takes out the requests whose time-out has passed.
  std::vector<WaitableRequest> TakeExpired();
  // Takes out every request.
  std::vector<WaitableRequest> TakeAll();
  size_t size();

 private:
  MonotonicClock clock_ = MonotonicNowMs;
  std::mutex lock_;
  std::shared_ptr<SerialPool> serials_;
  uint64_t next_id_ = 0;
  std::map<uint16_t, WaitableRequest> requests_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_WAITABLE_REQUESTS_H_
