#ifndef CORE_CORE_FREQUENCY_CONTROLLER_H_
#define CORE_CORE_FREQUENCY_CONTROLLER_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/core/link_frame.h"
#include "core/core/monotonic_clock.h"

namespace base {
namespace core {

// One server pause of a service id and command id pair.
struct YUBFrequency {
  int64_t start_ms = 0;  // on the controller's clock, when the 416 answer arrived
  uint64_t fc_ms = 0;    // pause length from the answer
  LinkFrame frame;       // header of that answer, kept for diagnosis
};

// "sid_cid" of a frame: the key of its pause.
std::string MakeFCKey(const LinkFrame& frame);

// Remembers the server's pauses (answers with result 416) and refuses further
// requests of a paused pair until the pause is over. Sends are checked on the
// sending thread, received frames filtered on the link thread; one lock covers
// the map.
class FrequencyController {
 public:
  explicit FrequencyController(MonotonicClock clock = MonotonicNowMs);

  // True when a request with this frame's sid and cid may go out now.
  [[nodiscard]] bool CheckPacketToSend(const LinkFrame& frame);
  // For a 416 answer: reads the pause length (8 bytes) from the front of `body`,
  // records the pause and answers false. Otherwise true, `body` untouched.
  bool FilterPacketReceived(const LinkFrame& frame, const nbase::Unpack& body);
  // Drops every pause that is over.
  void Clear();
  // 1 when more than `fc_ms` has passed since the start, -1 when less, 0 when
  // exactly as much.
  int CheckRequencyLimit(const YUBFrequency& entry);

  size_t size();

 private:
  // True when the pause is over at `now`: more than fc_ms has passed, or the
  // clock reads earlier than the start.
  static bool IsOver(const YUBFrequency& entry, int64_t now);

  MonotonicClock clock_;
  std::recursive_mutex lock_;
  std::map<std::string, YUBFrequency> entries_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_FREQUENCY_CONTROLLER_H_
