/*
 * Holds back requests that the server has asked to pause. A received frame with result 416 records
 * a pause under its "sid_cid" key, and a later send with the same pair is refused until the pause
 * has run out. Both paths share one locked map and one clock, which the constructor takes in.
 */
#include "core/core/frequency_controller.h"

#include <cstdio>

#include "extension/log/log.h"

namespace base {
namespace core {

std::string MakeFCKey(const LinkFrame& frame) {
  char key[16];
  std::snprintf(key, sizeof(key), "%u_%u", static_cast<unsigned>(frame.sid),
                static_cast<unsigned>(frame.cid));
  return key;
}

FrequencyController::FrequencyController(MonotonicClock clock) : clock_(std::move(clock)) {}

// The end itself still counts as paused: with a start of 1000 and a length of 500, 1500 is refused
// and 1501 is over. The first test also keeps the difference from being negative when it is cast
// to unsigned.
bool FrequencyController::IsOver(const YUBFrequency& entry, int64_t now) {
  if (now < entry.start_ms)
    return true;
  return static_cast<uint64_t>(now - entry.start_ms) > entry.fc_ms;
}

void FrequencyController::Clear() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int64_t now = clock_();
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (IsOver(it->second, now))
      it = entries_.erase(it);
    else
      ++it;
  }
}

bool FrequencyController::CheckPacketToSend(const LinkFrame& frame) {
  Clear();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = entries_.find(MakeFCKey(frame));
  if (it == entries_.end())
    return true;
  // Clear has released the lock and read the clock earlier, so a pause can run out in between; it
  // is therefore tested again with a fresh reading.
  const int64_t now = clock_();
  const YUBFrequency& entry = it->second;
  if (now < entry.start_ms)
    YLOG_WAR("[FC]FrequencyControllor reports that system time has changed.");
  if (IsOver(entry, now)) {
    YLOG_WAR("[FC]FC packet unrelease, sid:{0}, cid:{1}, ser:{2}, now:{3}, start:{4}, fc:{5}")
        << frame.sid << frame.cid << frame.ser << static_cast<long long>(now)
        << static_cast<long long>(entry.start_ms) << static_cast<unsigned long long>(entry.fc_ms);
    entries_.erase(it);
    return true;
  }
  YLOG_WAR("[FC]Packet to send triggers fc, sid:{0}, cid:{1}, ser:{2}, now:{3}, fc:{4}")
      << frame.sid << frame.cid << frame.ser << static_cast<long long>(now - entry.start_ms)
      << static_cast<unsigned long long>(entry.fc_ms);
  return false;
}

bool FrequencyController::FilterPacketReceived(const LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != 416)
    return true;
  // Read before taking the lock: a short body throws and leaves nothing behind.
  const uint64_t pause_ms = body.pop_uint64();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A further 416 for the same pair overwrites the entry, so the pause starts again with the new
  // length.
  YUBFrequency& entry = entries_[MakeFCKey(frame)];
  entry.start_ms = clock_();
  entry.fc_ms = pause_ms;
  entry.frame = frame;
  YLOG_WAR("[FC]Received packet triggers fc. sid:{0}, cid:{1}, ser:{2}, remaining: {3}")
      << frame.sid << frame.cid << frame.ser << static_cast<unsigned long long>(pause_ms);
  return false;
}

int FrequencyController::CheckRequencyLimit(const YUBFrequency& entry) {
  // A clock that reads before the start wraps to a huge unsigned value and so normally gives 1, in
  // line with IsOver.
  const uint64_t elapsed = static_cast<uint64_t>(clock_() - entry.start_ms);
  if (elapsed > entry.fc_ms)
    return 1;
  return elapsed < entry.fc_ms ? -1 : 0;
}

size_t FrequencyController::size() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return entries_.size();
}

}  // namespace core
}  // namespace base
