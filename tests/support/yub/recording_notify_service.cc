/*
 * Turns mark-read requests into entries of a list the test owns, which must outlive this service.
 * Direct requests are recorded at once; held ones return a release that records when it is called
 * with true.
 */
#include "support/yub/recording_notify_service.h"

#include <atomic>
#include <memory>

namespace testing_support {

bool MarkedRead::operator==(const MarkedRead& other) const {
  return batch == other.batch && sid == other.sid && cid == other.cid && keys == other.keys;
}

std::ostream& operator<<(std::ostream& out, const MarkedRead& mark) {
  // The ids are cast to int because a uint8_t would print as a character. A batch reads like
  // "batch(4,2: 11 12)".
  out << (mark.batch ? "batch(" : "caching(") << int(mark.sid) << "," << int(mark.cid) << ":";
  for (uint64_t key : mark.keys)
    out << " " << key;
  return out << ")";
}

void RecordingNotifyService::Invoke_BatchMarkRead(uint8_t sid, uint8_t cid, const std::list<uint64_t>& keys) {
  marks_->push_back({true, sid, cid, keys});
}

void RecordingNotifyService::Invoke_CachingMarkRead(uint8_t sid, uint8_t cid, uint64_t key) {
  marks_->push_back({false, sid, cid, {key}});
}

void RecordingNotifyService::Invoke_MarkReadAfterHeld(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) {
  Invoke_HoldMarkRead(sid, cid, std::move(keys))(true);
}

yub::service::MarkReadRelease RecordingNotifyService::Invoke_HoldMarkRead(uint8_t sid, uint8_t cid,
                                                                         std::list<uint64_t> keys) {
  // As the service's: the first call counts, also when copies are
  // released on the history thread.
  auto used = std::make_shared<std::atomic<bool>>(false);
  // The release keeps a bare `this`, so it must not be called after the service is gone.
  return [this, sid, cid, keys, used](bool send) {
    // Copies share the flag. A call with false uses it up too, so a later call with true records
    // nothing.
    if (used->exchange(true))
      return;
    if (send && keys.size() == 1)
      Invoke_CachingMarkRead(sid, cid, keys.front());
    else if (send && !keys.empty())
      Invoke_BatchMarkRead(sid, cid, keys);
  };
}

}  // namespace testing_support
