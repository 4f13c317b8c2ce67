// Consecutive history writes committed together on the message-log thread
// (104). A message's row and its status update would each be a transaction
// of their own, and so would each received batch of messages; at the rate a
// host sends or a server hands over off-line batches, the disk's sync per
// commit would set the pace. Writes added while a commit is waiting to run
// join it, in the order they were added; any other task posted to 104 seals
// the open batch first, so nothing overtakes or is overtaken by a task posted
// before it, and what a caller reads after its write sees the write.
#ifndef YUB_LIB_MSGLOG_MSGLOG_WRITE_BATCH_H_
#define YUB_LIB_MSGLOG_MSGLOG_WRITE_BATCH_H_

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "yub_service/service/msglog/msglog_service_interface.h"

namespace yub {

class MsglogWriteBatch {
 public:
  // What a write does once its batch has ended, told whether the batch's
  // writes stand (false: the batch was rolled back, none of it is stored).
  using AfterCommit = std::function<void(bool committed)>;
  // Runs inside the transaction with the store (null without one) and
  // answers what to do once the batch has ended (may be empty).
  using Write = std::function<AfterCommit(service::IMsglogService*)>;
  // Posts a task to the message-log thread; the manager's weakly bound post.
  using Poster = std::function<void(std::function<void()>)>;

  explicit MsglogWriteBatch(Poster poster) : poster_(std::move(poster)) {}

  // Any thread.
  void Add(Write write);
  // Any thread: later writes start a new batch, posted after whatever the
  // caller posts next.
  void Seal();

 private:
  using Batch = std::vector<Write>;
  void Run(const std::shared_ptr<Batch>& batch);

  Poster poster_;
  std::mutex lock_;
  // Owned by the posted task alone: when the post is dropped (the thread is
  // not running, as between a logout and the next login), the batch goes
  // with it and the next write starts a new one instead of joining a batch
  // that never runs.
  std::weak_ptr<Batch> open_;
};

}  // namespace yub

#endif  // YUB_LIB_MSGLOG_MSGLOG_WRITE_BATCH_H_
