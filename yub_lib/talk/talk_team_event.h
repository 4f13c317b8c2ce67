// The team event the talk road raises itself: the unread count of a team
// message that asked for read receipts (tag 112), carried by a team message
// pushed alone or by the ack of a sent message, goes to the host as team
// event 2010. Raised on the caller's thread (the core thread), where the
// host's team-event callback then runs.
#ifndef YUB_LIB_TALK_TALK_TEAM_EVENT_H_
#define YUB_LIB_TALK_TALK_TEAM_EVENT_H_

#include <cstdint>
#include <string>

#include "core/core/property.h"

namespace yub {

// A count taken from its carrier, so it can be raised after the carrier has
// been handed on.
class TeamMsgUnreadCount {
 public:
  // A team message (session type "1") with a count; the team is its talk id.
  static TeamMsgUnreadCount OfMessage(const base::core::Property& msg);
  // An ack body with a count, for the message `client_msg_id` sent to `tid`.
  static TeamMsgUnreadCount OfAck(const base::core::Property& body, const std::string& tid,
                                  const std::string& client_msg_id);

  // Team event 2010 with the data [{"client_msg_id": id, "count": n}] when
  // the carrier held a count; nothing otherwise.
  void Raise() const;

 private:
  bool present_ = false;
  std::string tid_;
  std::string client_msg_id_;
  uint32_t count_ = 0;
};

}  // namespace yub

#endif  // YUB_LIB_TALK_TALK_TEAM_EVENT_H_
