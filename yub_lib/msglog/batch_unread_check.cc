/*
 * Answers whether each message of a batch counts as unread from two time bounds kept per session,
 * asking the recent sessions where neither bound settles it.
 */
#include "yub_lib/msglog/batch_unread_check.h"

namespace yub {

bool BatchUnreadCheck::NeedCountUnread(const std::string& session_type, const std::string& session_id,
                                       uint64_t msg_time) {
  // Ordered as signed numbers, as the recent sessions compare the times.
  const int64_t time = static_cast<int64_t>(msg_time);
  Known& known = known_[std::make_pair(session_type, session_id)];
  if (known.any_counted && time >= known.oldest_counted)
    return true;
  if (known.any_not_counted && time <= known.newest_not_counted)
    return false;
  const bool counted = sessions_.CheckRecentSessionNeedCountUnreadBlock(session_type, session_id, msg_time);
  if (counted) {
    known.any_counted = true;
    // Reached only with a time below the old bound, so plain assignment keeps the minimum: 100,
    // then 80.
    known.oldest_counted = time;
  } else {
    known.any_not_counted = true;
    known.newest_not_counted = time;
  }
  return counted;
}

}  // namespace yub
