// The unread check of the messages of one history batch write, on the
// message-log thread (104). Asking the recent sessions once per message made
// a 200-message batch wait up to 200 times for the session thread (105),
// which holds the session cache while it writes a session to disk. For a
// session whose last read time stands still the answer only moves one way
// with the message time (a message newer than one that counts counts too; one
// no newer than one that does not, does not), so each session is asked only
// where its earlier answers leave the message open: once for a batch whose
// first message already counts.
#ifndef YUB_LIB_MSGLOG_BATCH_UNREAD_CHECK_H_
#define YUB_LIB_MSGLOG_BATCH_UNREAD_CHECK_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "yub_lib/msglog/msglog_session_follow_up.h"

namespace yub {

class BatchUnreadCheck {
 public:
  explicit BatchUnreadCheck(MsglogSessionFollowUp& sessions) : sessions_(sessions) {}
  BatchUnreadCheck(const BatchUnreadCheck&) = delete;
  BatchUnreadCheck& operator=(const BatchUnreadCheck&) = delete;

  // What MsglogSessionFollowUp::CheckRecentSessionNeedCountUnreadBlock
  // answers for this message.
  bool NeedCountUnread(const std::string& session_type, const std::string& session_id, uint64_t msg_time);

 private:
  // What the answers so far tell about one session.
  struct Known {
    bool any_counted = false;
    int64_t oldest_counted = 0;  // the oldest message time answered true
    bool any_not_counted = false;
    int64_t newest_not_counted = 0;  // the newest message time answered false
  };

  MsglogSessionFollowUp& sessions_;
  std::map<std::pair<std::string, std::string>, Known> known_;
};

}  // namespace yub

#endif  // YUB_LIB_MSGLOG_BATCH_UNREAD_CHECK_H_
