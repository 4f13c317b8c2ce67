// The last-read time of every cached recent session, kept beside the session
// cache so that the unread check of each received message never waits for
// the cache lock, which the session thread holds across a batch's store
// writes and commit (a disk sync). Any thread: the session manager changes
// it under its cache lock wherever a cached last-read time or the set of
// cached sessions changes; readers take only this object's own lock, which is
// held for a lookup and never while taking another lock.
#ifndef YUB_LIB_SESSION_LAST_READ_TIMES_H_
#define YUB_LIB_SESSION_LAST_READ_TIMES_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "yub_service/service/session/session_def.h"

namespace yub {

class LastReadTimes {
 public:
  // By the session cache's key ("id#type").
  void Set(const std::string& key, int64_t time);
  void Erase(const std::string& key);
  void Clear();
  // Replaces every time with those of `sessions`.
  void Reset(const std::map<std::string, service::SessionData>& sessions);

  // True when a message of `msg_time` counts as unread: no session is cached
  // under `key`, or it was read before that time.
  bool NeedCountUnread(const std::string& key, int64_t msg_time) const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, int64_t> times_;
};

}  // namespace yub

#endif  // YUB_LIB_SESSION_LAST_READ_TIMES_H_
