#include "yub_lib/msglog/msglog_write_batch.h"

#include "core/core/yub_core_registry.h"
#include "yub_lib/msglog/msglog_service_lookup.h"

namespace yub {

void MsglogWriteBatch::Add(Write write) {
  // A new batch is posted before the lock goes: another thread's write that
  // joins it, then seals and posts a task of its own, must find the batch
  // already queued ahead of that task. (Posting only queues; a dropped post
  // frees the batch here, and no write's destructor adds another.)
  std::lock_guard<std::mutex> hold(lock_);
  std::shared_ptr<Batch> open = open_.lock();
  if (open) {
    open->push_back(std::move(write));
    return;
  }
  open = std::make_shared<Batch>();
  open->push_back(std::move(write));
  open_ = open;
  poster_([this, open] { Run(open); });
}

void MsglogWriteBatch::Seal() {
  std::lock_guard<std::mutex> hold(lock_);
  open_.reset();
}

void MsglogWriteBatch::Run(const std::shared_ptr<Batch>& batch) {
  Batch writes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (open_.lock() == batch)
      open_.reset();
    writes.swap(*batch);
  }
  service::IMsglogService* store = GetMsglogService(base::core::IYubCore_Get(0));
  std::vector<AfterCommit> after;
  after.reserve(writes.size());
  auto run_all = [&] {
    for (Write& write : writes)
      if (AfterCommit next = write(store))
        after.push_back(std::move(next));
  };
  bool committed = false;
  if (store) {
    committed = store->RunInTransaction(run_all);
  } else {
    run_all();
  }
  for (AfterCommit& next : after)
    next(committed);
}

}  // namespace yub
