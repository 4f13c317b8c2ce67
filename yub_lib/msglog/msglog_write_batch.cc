/*
 * Runs a batch of writes inside one store transaction and afterwards their follow-ups, each told
 * whether the batch was committed.
 */
#include "yub_lib/msglog/msglog_write_batch.h"

#include "core/core/service_of.h"
#include "core/core/yub_core_registry.h"
#include "yub_service/service/msglog/msglog_service_interface.h"

namespace yub {

void MsglogWriteBatch::RunWrites(Items& writes) {
  service::IMsglogService* store = base::core::ServiceOf<service::IMsglogService>(base::core::IYubCore_Get(0));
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
  // Follow-ups wait until the transaction has ended, so none acts on a row that a rollback then
  // removes; without a store they are told false.
  for (AfterCommit& next : after)
    next(committed);
}

void MsglogWriteBatch::RunWithoutStore(Items& writes) {
  for (Write& write : writes)
    if (AfterCommit next = write(nullptr))
      next(false);
}

}  // namespace yub
