#include "support/yub/recording_notify_service.h"

namespace testing_support {

bool MarkedRead::operator==(const MarkedRead& other) const {
  return batch == other.batch && sid == other.sid && cid == other.cid && keys == other.keys;
}

std::ostream& operator<<(std::ostream& out, const MarkedRead& mark) {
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

}  // namespace testing_support
