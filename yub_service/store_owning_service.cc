/*
 * Opens the stores of several services at the same time, while a lock and a flag in each owner
 * keep its store from being opened twice.
 */
#include "yub_service/store_owning_service.h"

#include <utility>

#include "yub_service/numbered_thread_tasks.h"

namespace yub {
namespace service {

bool StoreOwningService::OpenStoreOnce() {
  std::lock_guard<std::mutex> hold(open_lock_);
  if (!open_tried_) {
    open_result_ = OpenStore();
    open_tried_ = true;
  }
  return open_result_;
}

void OpenStoresTogether(const std::vector<base::core::IService*>& services) {
  // Separate files with separate locks: their openings overlap.
  std::vector<ThreadTask> openings;
  for (base::core::IService* service : services) {
    // The cross-cast yields null for a service without a store, which is thereby skipped.
    if (auto* owner = dynamic_cast<StoreOwningService*>(service))
      openings.push_back({owner->StoreThread(), [owner] { (void)owner->OpenStoreOnce(); }});
  }
  RunOnThreadsOrHere(std::move(openings));
}

}  // namespace service
}  // namespace yub
