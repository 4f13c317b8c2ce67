// The server ids of the messages the talk service handed on lately, so that a
// message the server sends again (its mark-read was lost with a dropped link
// or refused while a logout was under way, and the next sync delivers it once
// more, alone or in an off-line batch) is acknowledged again but reaches the
// host only once. Bounded: the oldest ids are forgotten first. Core thread
// only.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_RECENT_RECEIVED_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_RECENT_RECEIVED_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace yub {
namespace service {

class TalkRecentReceived {
 public:
  explicit TalkRecentReceived(size_t capacity = 20000) : capacity_(capacity) {}

  // The memory of account `uid`'s messages on `core`. It outlives the talk
  // service, which each login makes anew: the same account's next login on
  // the same core finds what was handed on before its logout. Another
  // account (a team message reaches each member with one server id) or
  // another core (the library initialised again) starts an empty one; so
  // does a null core, whose memory is not kept. Any thread.
  static std::shared_ptr<TalkRecentReceived> Of(const std::shared_ptr<const void>& core, const std::string& uid);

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
