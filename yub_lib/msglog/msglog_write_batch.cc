#include "yub_lib/msglog/msglog_write_batch.h"

#include "core/core/yub_core_registry.h"
#include "yub_lib/msglog/msglog_service_lookup.h"

namespace yub {

void MsglogWriteBatch::Add(Write write) {
  std::shared_ptr<Batch> post;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::shared_ptr<Batch> open = open_.lock();
    if (!open) {
      open = std::make_shared<Batch>();
      open_ = open;
      post = open;
    }
    open->push_back(std::move(write));
  }
  if (post)
    poster_([this, post] { Run(post); });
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
  std::vector<std::function<void()>> after;
  after.reserve(writes.size());
  auto run_all = [&] {
    for (Write& write : writes)
      if (std::function<void()> next = write(store))
        after.push_back(std::move(next));
  };
  if (store)
    store->RunInTransaction(run_all);
  else
    run_all();
  for (std::function<void()>& next : after)
    next();
}

}  // namespace yub
