// The talk manager's cache of per-session receipt times (the msglog_read
// table of msg.db): how far each peer has read the user's messages and how
// far the user has acknowledged each session. Any thread; every read and
// change holds the cache's own lock, and no caller's code runs under it.
#ifndef YUB_LIB_TALK_TALK_RECEIPT_CACHE_H_
#define YUB_LIB_TALK_TALK_RECEIPT_CACHE_H_

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "yub_service/service/msglog/msglog_def.h"

namespace yub {

class TalkReceiptCache {
 public:
  using Records = std::map<std::string, service::MsglogReceiptData>;

  // Forgets everything; the next use loads the table again.
  void Reset();
  // Loads the stored rows once (the message-log service's newest 100); with
  // no service it counts as loaded with nothing.
  void EnsureLoaded();
  // Runs `work` on the records under the lock (loading them first).
  void With(const std::function<void(Records&)>& work);
  // The session's record, or false.
  bool Find(const std::string& session_id, service::MsglogReceiptData* out);

 private:
  std::recursive_mutex lock_;
  Records records_;
  bool loaded_ = false;
};

// Writes `records` to msglog_read on the message-log thread (104), in the
// order the cache changed.
void SaveMsglogReceiptTimetag(const std::list<service::MsglogReceiptData>& records);

}  // namespace yub

#endif  // YUB_LIB_TALK_TALK_RECEIPT_CACHE_H_
