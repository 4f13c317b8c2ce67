#include "yub_service/post_login_preparation.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/threading/platform_thread.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/background_slice.h"
#include "yub_service/db/biz_database.h"
#include "yub_service/store_owning_service.h"

namespace yub {
namespace service {

struct PostLoginPreparation::Slot {
  std::mutex lock;
  BizDatabaseBase* store = nullptr;  // null once taken or dropped
  bool opened = false;               // the opening ahead left it open
  // The thread while it opens the store under the background slice; 0
  // otherwise.
  std::atomic<pid_t> opener{0};
};

PostLoginPreparation::~PostLoginPreparation() { Drop(); }

bool PostLoginPreparation::Holds(const std::string& uid, const std::string& user_folder) {
  std::lock_guard<std::mutex> hold(lock_);
  return !services_.empty() && uid_ == uid && user_folder_ == user_folder;
}

void PostLoginPreparation::Start(const std::string& uid, const std::string& user_folder,
                                 std::vector<base::core::IService*> services) {
  std::vector<base::core::IService*> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    dropped = DropLocked();
    uid_ = uid;
    user_folder_ = user_folder;
    services_ = std::move(services);
    std::vector<int64_t> owners;
    for (base::core::IService* service : services_) {
      auto* owner = dynamic_cast<StoreOwningService*>(service);
      // Asked here, on the loading thread: a store that is a process-wide
      // object comes into being where it always did.
      BizDatabaseBase* store = owner ? owner->AheadStore() : nullptr;
      if (!store)
        continue;
      auto slot = std::make_shared<Slot>();
      slot->store = store;
      slots_.push_back(slot);
      owners.push_back(owner->StoreThread());
    }
    const std::vector<int64_t> threads = OpeningThreads(owners);
    for (size_t i = 0; i < slots_.size(); ++i) {
      // A thread that is not running gets nothing: the loading opens that
      // store as usual. A connection serves any thread once open.
      (void)nbase::ThreadManager::PostTask(threads[i], [slot = slots_[i], uid, user_folder] {
        std::lock_guard<std::mutex> hold(slot->lock);
        if (!slot->store)
          return;
        // The threads of the login's road wake often and briefly while this
        // runs; each of them goes first.
        ScopedBackgroundSlice background;
        slot->opener.store(base::PlatformThread::CurrentId());
        slot->opened = slot->store->CreateDBAheadOfLogin(uid, user_folder);
        slot->opener.store(0);
      });
    }
  }
  for (base::core::IService* service : dropped)
    service->Release();
}

std::vector<int64_t> PostLoginPreparation::OpeningThreads(const std::vector<int64_t>& owners) {
  std::vector<int64_t> threads;
  std::vector<std::pair<int64_t, size_t>> chains;  // thread, openings so far
  for (const int64_t own : owners) {
    auto chain = std::find_if(chains.begin(), chains.end(), [own](const auto& c) { return c.first == own; });
    if (chain == chains.end() && chains.size() < kOpeningThreads)
      chain = chains.emplace(chains.end(), own, 0);
    else if (chain == chains.end())
      chain = std::min_element(chains.begin(), chains.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
    ++chain->second;
    threads.push_back(chain->first);
  }
  return threads;
}

std::vector<base::core::IService*> PostLoginPreparation::Take(const std::string& uid,
                                                               const std::string& user_folder) {
  std::vector<base::core::IService*> taken;
  std::vector<base::core::IService*> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (uid == uid_ && user_folder == user_folder_) {
      // Each store opened ahead stays open: its OnLoad finishes the opening.
      DetachSlots(false);
      taken.swap(services_);
    } else {
      dropped = DropLocked();
    }
  }
  for (base::core::IService* service : dropped)
    service->Release();
  return taken;
}

void PostLoginPreparation::Drop() {
  std::vector<base::core::IService*> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    dropped = DropLocked();
  }
  for (base::core::IService* service : dropped)
    service->Release();
}

void PostLoginPreparation::DetachSlots(bool close) {
  for (const std::shared_ptr<Slot>& slot : slots_) {
    // The caller (the login's road) is about to wait for an opening under
    // way: it must not queue behind the other threads of its CPU any more.
    ScopedBackgroundSlice::EndEarly(slot->opener.load());
    std::lock_guard<std::mutex> hold(slot->lock);
    if (close && slot->opened)
      (void)slot->store->CloseDB();
    slot->store = nullptr;
  }
  slots_.clear();
}

std::vector<base::core::IService*> PostLoginPreparation::DropLocked() {
  DetachSlots(true);
  uid_.clear();
  user_folder_.clear();
  std::vector<base::core::IService*> dropped;
  dropped.swap(services_);
  return dropped;
}

}  // namespace service
}  // namespace yub
