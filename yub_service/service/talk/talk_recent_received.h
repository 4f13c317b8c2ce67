// The server ids of the messages the talk service handed on lately, so that a
// message the server sends again (its mark-read was lost with a dropped link,
// and the next sync delivers it once more) is acknowledged again but reaches
// the host only once. Bounded: the oldest ids are forgotten first. Core
// thread only.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_RECENT_RECEIVED_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_RECENT_RECEIVED_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>

namespace yub {
namespace service {

class TalkRecentReceived {
 public:
  explicit TalkRecentReceived(size_t capacity = 20000) : capacity_(capacity) {}

  // True when (session type, server id) was handed on before; an id of 0
  // (none) is never seen and never kept.
  bool Seen(const std::string& session_type, uint64_t server_id) const;
  void Add(const std::string& session_type, uint64_t server_id);
  size_t size() const { return order_.size(); }

 private:
  using Key = std::pair<std::string, uint64_t>;
  size_t capacity_;
  std::set<Key> seen_;
  std::deque<Key> order_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_RECENT_RECEIVED_H_
