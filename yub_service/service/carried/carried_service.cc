/*
 * Remembers announced channel ids and finds a push's table row, both by linear search. PushIndex
 * answers a miss with kCarriedPushCount, one past the last valid index, so callers must compare
 * before indexing.
 */
#include "yub_service/service/carried/carried_service.h"

#include <algorithm>

namespace yub {
namespace service {

bool AnnouncedChannels::First(uint64_t channel_id) {
  if (std::find(seen_.begin(), seen_.end(), channel_id) != seen_.end()) {
    YLOG_ERR(repeat_log_) << channel_id;
    return false;
  }
  seen_.push_back(channel_id);
  return true;
}

size_t CarriedKind::PushIndex(uint8_t cid) const {
  for (size_t index = 0; index < pushes.size(); ++index)
    if (pushes[index].cid == cid)
      return index;
  return kCarriedPushCount;
}

}  // namespace service
}  // namespace yub
