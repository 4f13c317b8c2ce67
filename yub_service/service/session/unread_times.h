// The times of a session's counted unread messages, as much as a read
// acknowledgement from another device needs to lower the unread count: how
// many were counted at each time, not which messages (the history marks them
// read by time). Plain value; guarded by its owner's lock.
#ifndef YUB_SERVICE_SERVICE_SESSION_UNREAD_TIMES_H_
#define YUB_SERVICE_SERVICE_SESSION_UNREAD_TIMES_H_

#include <cstddef>
#include <cstdint>
#include <map>

namespace yub {
namespace service {

class UnreadTimes {
 public:
  // Distinct times kept; a busy session's list stays this size however many
  // messages wait.
  static constexpr size_t kDefaultLimit = 4096;

  explicit UnreadTimes(size_t limit = kDefaultLimit) : limit_(limit < 2 ? 2 : limit) {}

  // One more counted message of `time`. Past the limit the two oldest times
  // become one at the later of them: an acknowledgement then lowers the count
  // for them only once it covers both, so the count is never lowered for a
  // message the acknowledgement did not cover.
  void Add(int64_t time);
  // Removes the messages of times not later than `ack_time`; answers how many.
  uint32_t TakeUpTo(int64_t ack_time);
  void Clear() { counts_.clear(); }

  bool empty() const { return counts_.empty(); }
  // Messages counted, and distinct times kept.
  uint32_t messages() const;
  size_t times() const { return counts_.size(); }
  // Time to number of messages, oldest first.
  const std::map<int64_t, uint32_t>& counts() const { return counts_; }

 private:
  size_t limit_;
  std::map<int64_t, uint32_t> counts_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_UNREAD_TIMES_H_
