// Consecutive recent-session updates committed together on the session
// thread (105). Each message that is sent or received updates its session:
// one transaction per update lets the disk's sync per commit set the pace,
// and under a stream of messages the thread falls behind (a logout or a
// clean-up then waits for the backlog). Updates added while a batch is
// waiting to run join it, in the order they were added, up to a limit that
// bounds how long the batch holds the session cache; any other task the
// session manager posts to 105 seals the open batch first, so no update
// overtakes or is overtaken by a session task posted before it.
#ifndef YUB_LIB_SESSION_SESSION_UPDATE_BATCH_H_
#define YUB_LIB_SESSION_SESSION_UPDATE_BATCH_H_

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/core/property.h"
#include "yub_service/db/group_commit_queue.h"
#include "yub_lib/session/unsettled_sessions.h"

namespace yub {

// One UpdateRecentSession call as it waits on 105.
struct SessionUpdate {
  base::core::Property msg;
  // A message given as message JSON, read-only and shared with whoever else
  // reads it (the history write of a sent message): converted into `msg` on
  // 105 when its batch runs, so the caller's thread does no conversion.
  std::shared_ptr<const Json::Value> json;
  int32_t unread_increment = 0;
  bool notify = false;
  int32_t status = 0;
  // Keeps the session unsettled for the all-session query until the update is gone.
  UnsettledSessions::Mark queued;
};

class SessionUpdateBatch : public service::GroupCommitQueue<SessionUpdate> {
 public:
  // Bounds how long one batch holds the session cache.
  static constexpr size_t kDefaultLimit = 256;

  SessionUpdateBatch(Poster poster, Runner runner)
      : GroupCommitQueue(std::move(poster), std::move(runner), kDefaultLimit) {}
};

}  // namespace yub

#endif  // YUB_LIB_SESSION_SESSION_UPDATE_BATCH_H_
