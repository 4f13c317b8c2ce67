#ifndef CORE_CORE_WAITABLE_REQUESTS_H_
#define CORE_CORE_WAITABLE_REQUESTS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/monotonic_clock.h"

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
// counter that gives every frame the core sends its serial. Any thread: its
// own lock guards it, and what leaves the table is handed to the caller, who
// delivers it with no lock held.
class WaitableRequests {
 public:
  void SetClock(MonotonicClock clock) { clock_ = std::move(clock); }

  // The next serial, never 0. Skips serials still held here or, as `held`
  // says, elsewhere (the resend queue), so that an answer can never be
  // matched to the wrong request; with every serial held, the next one.
  uint16_t NextSerial(const std::function<bool(uint16_t)>& held);
  // Stores a request sent as `frame` (its serial given), stamped now.
  void Add(const LinkFrame& frame, int timeout_s, const CoreCallback& callback);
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
  uint16_t serial_ = 0;
  uint64_t next_id_ = 0;
  std::map<uint16_t, WaitableRequest> requests_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_WAITABLE_REQUESTS_H_
