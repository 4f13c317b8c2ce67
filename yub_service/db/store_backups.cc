/*
 * Puts off store backups while a login is under way. Between HoldForLogin and ReleaseAfterLogin,
 * Take only notes the store and its thread in one shared list; the release then sends each noted
 * store to RunWaiting, which takes it off the list and backs it up. A store calls Forget before it
 * is destroyed.
 */
#include "yub_service/db/store_backups.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "extension/thread/thread_manager.h"
#include "yub_service/db/biz_database.h"

namespace yub {
namespace service {

namespace {

struct Waiting {
  BizDatabaseBase* store;
  int64_t thread;
};

struct State {
  std::mutex lock;
  std::condition_variable ended;
  bool holding = false;
  std::vector<Waiting> waiting;
  BizDatabaseBase* running = nullptr;
};

State& state() {
  static State* const instance = new State;  // outlives every store
  return *instance;
}

// Takes `store`'s waiting backup, unless the store went away meanwhile.
void RunWaiting(BizDatabaseBase* store) {
  State& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // `store` may already be destroyed here, so the pointer is only compared until its entry is
    // found; Forget removes the entry of a store that goes away.
    auto it = std::find_if(s.waiting.begin(), s.waiting.end(), [store](const Waiting& w) { return w.store == store; });
    if (it == s.waiting.end())
      return;
    s.waiting.erase(it);
    s.running = store;
  }
  (void)store->BackUpIfDue();
  std::lock_guard<std::mutex> hold(s.lock);
  s.running = nullptr;
  s.ended.notify_all();
}

}  // namespace

void StoreBackups::HoldForLogin() {
  std::lock_guard<std::mutex> hold(state().lock);
  state().holding = true;
}

void StoreBackups::ReleaseAfterLogin() {
  std::vector<Waiting> posting;
  {
    std::lock_guard<std::mutex> hold(state().lock);
    state().holding = false;
    // Copied, not moved: the entries stay listed until their task runs, so Forget can still cancel
    // a posted backup.
    posting = state().waiting;
  }
  for (const Waiting& w : posting) {
    BizDatabaseBase* store = w.store;
    // Runs with the lock released, since RunWaiting takes the same non-recursive mutex.
    if (!nbase::ThreadManager::PostTask(w.thread, [store] { RunWaiting(store); }))
      RunWaiting(store);
  }
}

void StoreBackups::Take(BizDatabaseBase* store) {
  {
    std::lock_guard<std::mutex> hold(state().lock);
    if (state().holding) {
      auto& waiting = state().waiting;
      // A store that opens twice in the window waits once.
      if (std::none_of(waiting.begin(), waiting.end(), [store](const Waiting& w) { return w.store == store; }))
        waiting.push_back({store, store->BackupThread()});
      return;
    }
  }
  (void)store->BackUpIfDue();
}

void StoreBackups::Forget(BizDatabaseBase* store) {
  State& s = state();
  std::unique_lock<std::mutex> hold(s.lock);
  s.waiting.erase(
      std::remove_if(s.waiting.begin(), s.waiting.end(), [store](const Waiting& w) { return w.store == store; }),
      s.waiting.end());
  // The wait releases the lock so the backup can finish; called from inside that backup, it would
  // wait for itself.
  s.ended.wait(hold, [&] { return s.running != store; });
}

}  // namespace service
}  // namespace yub
