// Consecutive history writes committed together on the message-log thread
// (104). A message's row and its status update would each be a transaction
// of their own, and so would each received batch of messages; at the rate a
// host sends or a server hands over off-line batches, the disk's sync per
// commit would set the pace. Writes added while a commit is waiting to run
// join it, in the order they were added; any other task posted to 104 seals
// the open batch first, so nothing overtakes or is overtaken by a task posted
// before it, and what a caller reads after its write sees the write.
// A process that ends without the clean-up does not commit the open batch at
// exit: committing would run its writes' follow-ups, and the host callbacks
// they lead to, while the host's objects are going. Its texts' rows and
// statuses are lost with the process; a received message is marked read only
// once its row is committed, so the server hands it to the next process.
#ifndef YUB_LIB_MSGLOG_MSGLOG_WRITE_BATCH_H_
#define YUB_LIB_MSGLOG_MSGLOG_WRITE_BATCH_H_

#include <functional>
#include <limits>
#include <utility>

#include "yub_service/db/group_commit_queue.h"
#include "yub_service/service/msglog/msglog_service_interface.h"

namespace yub {

// What a write does once its batch has ended, told whether the batch's
// writes stand (false: the batch was rolled back, none of it is stored).
using MsglogAfterCommit = std::function<void(bool committed)>;
// Runs inside the transaction with the store (null without one) and answers
// what to do once the batch has ended (may be empty).
using MsglogWrite = std::function<MsglogAfterCommit(service::IMsglogService*)>;

class MsglogWriteBatch : public service::GroupCommitQueue<MsglogWrite> {
 public:
  using AfterCommit = MsglogAfterCommit;
  using Write = MsglogWrite;

  // `poster` posts to the message-log thread: the manager's weakly bound post.
  explicit MsglogWriteBatch(Poster poster)
      : GroupCommitQueue(std::move(poster), &MsglogWriteBatch::RunWrites, std::numeric_limits<size_t>::max(),
                         &MsglogWriteBatch::RunWithoutStore) {}

 private:
  // One transaction for the batch; then each write's follow-up.
  static void RunWrites(Items& writes);
  // Writes no history thread took (a logout restarting the per-login
  // threads, the clean-up): each reports, without a store, that nothing was
  // kept, so its caller still hears its answer.
  static void RunWithoutStore(Items& writes);
};

}  // namespace yub

#endif  // YUB_LIB_MSGLOG_MSGLOG_WRITE_BATCH_H_
