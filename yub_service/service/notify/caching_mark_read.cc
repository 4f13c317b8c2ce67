/*
 * Holds pending keys under a lock; the result of each add tells the sender to start its timer,
 * send now or wait.
 */
#include "yub_service/service/notify/caching_mark_read.h"

namespace yub {
namespace service {

CachingMarkReadList::AddResult CachingMarkReadList::AddItem(uint64_t key, uint32_t full_count) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  keys_.push_back(key);
  const size_t held = keys_.size();
  // Tested first, so with full_count 1 a lone key is sent without a timer.
  if (held >= full_count)
    return kBatchFull;
  return held == 1 ? kFirstKey : kNothing;
}

void CachingMarkReadList::GetMarkedItems(std::list<uint64_t>& out, bool clear) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  out = keys_;
  if (clear)
    keys_.clear();
}

}  // namespace service
}  // namespace yub
