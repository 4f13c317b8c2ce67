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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/core/property.h"

namespace yub {

// One UpdateRecentSession call as it waits on 105.
struct SessionUpdate {
  base::core::Property msg;
  int32_t unread_increment = 0;
  bool notify = false;
  int32_t status = 0;
};

class SessionUpdateBatch {
 public:
  // Posts a task to the session thread; false when it could not be posted.
  using Poster = std::function<bool(std::function<void()>)>;
  // Runs one batch on the session thread, in the order the updates came.
  using Runner = std::function<void(std::vector<SessionUpdate>&)>;

  static constexpr size_t kDefaultLimit = 256;

  SessionUpdateBatch(Poster poster, Runner runner) : poster_(std::move(poster)), runner_(std::move(runner)) {}

  SessionUpdateBatch(const SessionUpdateBatch&) = delete;
  SessionUpdateBatch& operator=(const SessionUpdateBatch&) = delete;

  // Any thread.
  void Add(SessionUpdate update);
  // Any thread: later updates start a new batch, posted after whatever the
  // caller posts next.
  void Seal();
  // Most updates one batch takes (at least 1; 1 commits each update alone).
  void set_limit(size_t limit);

 private:
  using Updates = std::vector<SessionUpdate>;
  void Run(const std::shared_ptr<Updates>& batch);

  Poster poster_;
  Runner runner_;
  std::mutex lock_;
  // Only the posted task owns the open batch: when that task is dropped
  // without running (a thread that stopped or never ran), the batch expires
  // and the next update starts a new one instead of joining a dead one.
  std::weak_ptr<Updates> open_;
  size_t limit_ = kDefaultLimit;
};

}  // namespace yub

#endif  // YUB_LIB_SESSION_SESSION_UPDATE_BATCH_H_
