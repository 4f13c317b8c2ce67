#include "yub_service/service/session/unread_times.h"

namespace yub {
namespace service {

void UnreadTimes::Add(int64_t time) {
  ++counts_[time];
  if (counts_.size() <= limit_)
    return;
  auto oldest = counts_.begin();
  const uint32_t merged = oldest->second;
  oldest = counts_.erase(oldest);
  oldest->second += merged;
}

uint32_t UnreadTimes::TakeUpTo(int64_t ack_time) {
  uint32_t taken = 0;
  auto end = counts_.upper_bound(ack_time);
  for (auto it = counts_.begin(); it != end; ++it)
    taken += it->second;
  counts_.erase(counts_.begin(), end);
  return taken;
}

uint32_t UnreadTimes::messages() const {
  uint32_t sum = 0;
  for (const auto& entry : counts_)
    sum += entry.second;
  return sum;
}

}  // namespace service
}  // namespace yub
