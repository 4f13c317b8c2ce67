/*
 * Pairs each sent frame's serial with its receiver and message id: sending records the pair, and
 * the ack or expiry takes it out.
 */
#include "yub_service/service/talk/talk_serial_map.h"

namespace yub {
namespace service {

void TalkSerialMap::Record(uint16_t serial, const TalkSerialEntry& entry) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  entries_[serial] = entry;
}

// On false, `out` is left untouched.
bool TalkSerialMap::Take(uint16_t serial, const std::string& ack_client_msg_id, TalkSerialEntry* out) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = entries_.find(serial);
  if (it == entries_.end())
    return false;
  // Expiry and notification acks pass an empty id, so the serial alone decides for them.
  if (!ack_client_msg_id.empty() && ack_client_msg_id != it->second.client_msg_id)
    return false;
  *out = std::move(it->second);
  entries_.erase(it);
  return true;
}

bool TalkSerialMap::Contains(uint16_t serial) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return entries_.count(serial) != 0;
}

size_t TalkSerialMap::size() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return entries_.size();
}

}  // namespace service
}  // namespace yub
