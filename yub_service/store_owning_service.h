// Services whose OnLoad opens a store, and the post-login loader's way of
// opening all of them at once. OpenStoreOnce may be called from any thread;
// OpenStoresTogether runs on the loading thread (the core thread) and returns
// when every store has been tried.
#ifndef YUB_SERVICE_STORE_OWNING_SERVICE_H_
#define YUB_SERVICE_STORE_OWNING_SERVICE_H_

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/service.h"

namespace yub {
namespace service {

// Mixed into a service whose OnLoad opens its store. Creating a store costs
// flushes to disk; created one after another on the core thread, the stores
// of an account's first login delay the login's result by their sum.
class StoreOwningService {
 public:
  virtual ~StoreOwningService() = default;

  // Opens the store on the first call; every later call on this object
  // answers what the first one did, so OnLoad after an early opening does
  // not try (and log, and restore) a second time.
  bool OpenStoreOnce();

 protected:
  // The store part of OnLoad.
  virtual bool OpenStore() = 0;
  // Where the store's file lies (empty when it cannot be placed).
  virtual std::string StorePath() = 0;

  friend void OpenStoresTogether(const std::vector<base::core::IService*>& services);

 private:
  std::once_flag opened_;
  bool open_result_ = false;
};

// Runs every task, each but the last on its own short-lived thread (the last
// on the calling thread), and returns when all have run.
void RunTogether(std::vector<std::function<void()>> tasks);

// True when `path` names no file yet: opening it creates the store.
bool IsNewStoreFile(const std::string& path);

// Creates the stores of those `services` whose file does not exist yet, each
// on its own short-lived thread, and waits for all of them; registering the
// services afterwards, in their order, finds these stores open. Existing
// stores open in well under a millisecond without flushing: threads would
// only add their start-up, so OnLoad opens those as before.
void OpenStoresTogether(const std::vector<base::core::IService*>& services);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_STORE_OWNING_SERVICE_H_
