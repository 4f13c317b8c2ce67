#include "yub_service/store_owning_service.h"

#include <functional>
#include <utility>

#include "extension/thread/thread_manager.h"
#include "yub_service/db/biz_database.h"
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
  std::vector<std::pair<int64_t, BizDatabaseBase*>> opened_ahead;
  for (base::core::IService* service : services) {
    auto* owner = dynamic_cast<StoreOwningService*>(service);
    if (!owner)
      continue;
    BizDatabaseBase* store = owner->AheadStore();
    if (store && store->IsOpenedAhead()) {
      // Open already, on its owner's thread: what is left of the opening
      // is quicker done here than handed over.
      (void)owner->OpenStoreOnce();
      opened_ahead.emplace_back(owner->StoreThread(), store);
      continue;
    }
    openings.push_back({owner->StoreThread(), [owner] { (void)owner->OpenStoreOnce(); }});
  }
  RunOnThreadsOrHere(std::move(openings));
  if (opened_ahead.empty())
    return;
  // A store opened ahead still has its backup copy to put in place; its
  // owner's thread does that after the loading (the copy holds the file as
  // it was opened, whenever it goes in). Handing it over wakes that thread,
  // which costs the waking thread tens of microseconds each: the hand-over is
  // queued behind the task under way, so the login's report that follows the
  // loading in that task does not wait for it.
  std::vector<std::pair<int64_t, std::function<void()>>> commits;
  for (const auto& [thread, store] : opened_ahead)
    commits.emplace_back(thread, store->ToWeakCallback([store] { store->CommitBackupOfOpeningAhead(); }));
  auto hand_over = [commits] {
    for (const auto& [thread, commit] : commits) {
      if (!nbase::ThreadManager::PostTask(thread, commit))
        commit();
    }
  };
  if (!nbase::ThreadManager::PostTask(hand_over))
    hand_over();
}

}  // namespace service
}  // namespace yub
