#include "yub_service/service/talk/talk_recent_received.h"

namespace yub {
namespace service {

bool TalkRecentReceived::Seen(const std::string& session_type, uint64_t server_id) const {
  return server_id != 0 && seen_.count(Key(session_type, server_id)) != 0;
}

void TalkRecentReceived::Add(const std::string& session_type, uint64_t server_id) {
  if (server_id == 0)
    return;
  Key key(session_type, server_id);
  if (!seen_.insert(key).second)
    return;
  order_.push_back(std::move(key));
  if (order_.size() > capacity_) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace service
}  // namespace yub
