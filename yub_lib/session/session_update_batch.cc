#include "yub_lib/session/session_update_batch.h"

#include <utility>

namespace yub {

void SessionUpdateBatch::Add(SessionUpdate update) {
  std::lock_guard<std::mutex> hold(lock_);
  std::shared_ptr<Updates> open = open_.lock();
  if (!open || open->size() >= limit_) {
    open = std::make_shared<Updates>();
    open->reserve(limit_ < kDefaultLimit ? limit_ : kDefaultLimit);
    open_ = open;
    // Posted before the lock is released: an update that joins from another
    // thread, which then seals and posts a task of its own, must find this
    // batch already queued ahead of that task.
    (void)poster_([this, open] { Run(open); });
  }
  open->push_back(std::move(update));
}

void SessionUpdateBatch::Seal() {
  std::lock_guard<std::mutex> hold(lock_);
  open_.reset();
}

void SessionUpdateBatch::set_limit(size_t limit) {
  std::lock_guard<std::mutex> hold(lock_);
  limit_ = limit > 0 ? limit : 1;
}

void SessionUpdateBatch::Run(const std::shared_ptr<Updates>& batch) {
  Updates updates;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (open_.lock() == batch)
      open_.reset();
    updates.swap(*batch);
  }
  runner_(updates);
}

}  // namespace yub
